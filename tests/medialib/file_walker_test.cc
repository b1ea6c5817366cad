/*
 * Builds real folder trees under a temporary home, walks them with the scanner and checks what the
 * ScanResult holds. A test creates its files and links first, sets times or modes once the tree
 * stands, and then calls Walk or, where an error or another root is involved, the scanner itself.
 * The scanner takes absolute paths, while the paths it returns start at the user's home, as in
 * /Movies/a.mkv. An entry that cannot be read is listed in UnreadableEntries and the walk goes on;
 * a root that cannot be walked fails the call.
 */
#include "medialib/scan/file_walker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "home_fixture.h"
#include "media/domain/path_limit.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "support/fuse_share.h"
#include "util/userpath.h"

namespace medialib::scan {
namespace {
namespace file_walker_test_cc {

namespace fs = std::filesystem;

// Whole seconds since the epoch, to compare exactly with the times SetTime writes, whose
// nanoseconds are zero.
util::SysTime Seconds(int64_t s) { return util::SysTime(std::chrono::seconds(s)); }

// Keeps the order of Files, so a comparison with a list checks the order of the walk as well as
// its content.
std::vector<std::string> PathsOf(const ScanResult& walk) {
  std::vector<std::string> paths;
  for (const KeptFile& file : walk.Files) paths.push_back(file.Path);
  return paths;
}

class FileWalkerTest : public testing::HomeTest {
 protected:
  // Sets the entry's own modification time (links are not followed).
  void SetTime(const std::string& rel, int64_t seconds) const {
    // Access and modification time get the same value; the zero nanoseconds make an equality with
    // Seconds exact.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW puts the time on a link itself, which lets a test tell a link's time
    // from its target's. A failed assertion leaves this helper but not the calling test.
    ASSERT_EQ(utimensat(AT_FDCWD, (Home() + "/" + rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
  }
  // Takes rel with its leading slash, unlike SetTime, Touch and MakeDir, which add one. A failed
  // walk marks the test as failed and yields an empty result, so the caller can go on comparing.
  ScanResult Walk(const std::string& rel) const {
    auto result = NewVideoFileScanner().ScanUserDirectory(Home() + rel);
    EXPECT_TRUE(result) << result.error().message();
    return result.value_or(ScanResult{});
  }
};

TEST_F(FileWalkerTest, KeepsVideosInByteOrderAndSkipsHiddenEntries) {
  // Besides plain cases, the names cover an extension in capitals, a bare "mkv" without a dot and
  // "y." with nothing after its dot.
  for (const char* rel : {"Movies/a.mkv", "Movies/b.MP4", "Movies/c.txt", "Movies/.d.mkv", "Movies/.cache/e.mkv",
                          "Movies/Film (2020)/film.mkv", "Movies/Film (2020)/film.srt", "Movies/X.MKV", "Movies/x.ts",
                          "Movies/mkv", "Movies/y.", "Movies/z.mp3"}) {
    Touch(rel);
  }
  ScanResult result = Walk("/Movies");
  // Names compare by byte, so capitals come first: F (0x46), X (0x58), a (0x61). A folder's files
  // appear at the place of the folder's own name.
  EXPECT_EQ(PathsOf(result), (std::vector<std::string>{"/Movies/Film (2020)/film.mkv", "/Movies/X.MKV", "/Movies/a.mkv",
                                                       "/Movies/b.MP4", "/Movies/x.ts"}));
  EXPECT_EQ(result.DirPath, "/Movies");
  // A trailing slash on the root does not reach DirPath.
  EXPECT_EQ(Walk("/Movies/").DirPath, "/Movies");
}

TEST_F(FileWalkerTest, TimesFollowWalkedEntriesAndKeptVideos) {
  for (const char* rel : {"Movies/a.mkv", "Movies/c.txt", "Movies/.d.mkv", "Movies/Sub/b.mkv"}) Touch(rel);
  MakeDir("Movies/Empty");
  // Creating an entry changes the time of the folder that holds it, so the times are set after the
  // whole tree exists. Setting a time changes no parent, so the order within this list is free.
  for (const char* rel :
       {"Movies/a.mkv", "Movies/c.txt", "Movies/.d.mkv", "Movies/Sub/b.mkv", "Movies/Sub", "Movies/Empty", "Movies"}) {
    SetTime(rel, 1000);
  }
  ScanResult base = Walk("/Movies");
  EXPECT_EQ(base.DirLatestTime, Seconds(1000));
  EXPECT_EQ(base.LatestTime, Seconds(1000));

  // The new time is on the file's inode and leaves the folder at 1000, so the 2000 in
  // DirLatestTime must come from the entry itself. LatestTime stays at 1000 because it counts kept
  // videos.
  SetTime("Movies/c.txt", 2000);  // a file that is not a video
  ScanResult touched = Walk("/Movies");
  EXPECT_EQ(touched.DirLatestTime, Seconds(2000));
  EXPECT_EQ(touched.LatestTime, Seconds(1000));

  SetTime("Movies/Empty", 3000);  // a sub-folder
  EXPECT_EQ(Walk("/Movies").DirLatestTime, Seconds(3000));
  SetTime("Movies/.d.mkv", 9000);  // skipped entries count for nothing
  EXPECT_EQ(Walk("/Movies").DirLatestTime, Seconds(3000));
  // A kept video is a walked entry too, so its 4000 overtakes the 3000 of Empty and moves both
  // times.
  SetTime("Movies/Sub/b.mkv", 4000);
  ScanResult video = Walk("/Movies");
  EXPECT_EQ(video.LatestTime, Seconds(4000));
  EXPECT_EQ(video.DirLatestTime, Seconds(4000));

  ScanResult empty = Walk("/Movies/Empty");
  EXPECT_TRUE(empty.Files.empty());
  // Without a kept video LatestTime stays at its default value, while DirLatestTime still has the
  // time of the walked folder itself, 3000 from above.
  EXPECT_EQ(empty.LatestTime, util::SysTime{});
  EXPECT_EQ(empty.DirLatestTime, Seconds(3000));
}

TEST_F(FileWalkerTest, EachKeptFileCarriesItsSizeAndTimeALinkThoseOfItsTarget) {
  // The lengths differ, 5 bytes here and 3 in the link's target, so each size below can belong to
  // one file alone.
  Touch("Movies/a.mkv", "12345");
  Touch("Movies/c.txt", "not kept");
  Touch("Store/real.mkv", "123");
  fs::create_symlink(Home() + "/Store/real.mkv", Home() + "/Movies/b.mkv");
  SetTime("Movies/a.mkv", 1000);
  SetTime("Store/real.mkv", 2000);
  SetTime("Movies/b.mkv", 3000);  // the link's own time
  ScanResult result = Walk("/Movies");
  // An assertion, because the lines below index into Files and need both entries there.
  ASSERT_EQ(PathsOf(result), (std::vector<std::string>{"/Movies/a.mkv", "/Movies/b.mkv"}));
  ASSERT_EQ(result.Files.size(), 2u);
  EXPECT_EQ(result.Files[0].Facts.Size, 5);
  EXPECT_EQ(result.Files[0].Facts.ModTime, Seconds(1000));
  EXPECT_EQ(result.Files[1].Facts.Size, 3);
  // The target's 2000, not the link's own 3000: the facts are read through the link.
  EXPECT_EQ(result.Files[1].Facts.ModTime, Seconds(2000));
}

TEST_F(FileWalkerTest, SymbolicLinksAreNeverFollowedOutOfTheHome) {
  Touch("Store/real.mkv");
  Touch("Store/Season/e01.mkv");
  MakeDir("Movies");
  // Lies beside the home root rather than in it, so links to it lead out of the home.
  tmp_.Write("outside/secret.mkv", "x");
  fs::create_symlink(Home() + "/Store/real.mkv", Home() + "/Movies/film.mkv");
  fs::create_symlink(tmp_.path() + "/outside/secret.mkv", Home() + "/Movies/escape.mkv");
  // A link to a folder under a video's name: the extension alone must not get it kept as a file.
  fs::create_symlink(Home() + "/Store/Season", Home() + "/Movies/Season.mkv");
  fs::create_directory_symlink(Home() + "/Store/Season", Home() + "/Movies/Season 1");
  fs::create_directory_symlink(Home() + "/Store", Home() + "/LinkedLibrary");
  fs::create_directory_symlink(tmp_.path() + "/outside", Home() + "/Outside");

  // Of the four links in Movies just the one to a file inside the home is kept. The link out of
  // the home is dropped, and neither link to a folder is kept or entered.
  EXPECT_EQ(PathsOf(Walk("/Movies")), (std::vector<std::string>{"/Movies/film.mkv"}));
  // A root that is a link inside the home is walked through it.
  EXPECT_EQ(PathsOf(Walk("/LinkedLibrary")),
            (std::vector<std::string>{"/LinkedLibrary/Season/e01.mkv", "/LinkedLibrary/real.mkv"}));
  fs::create_symlink(Home() + "/Store/real.mkv", Home() + "/FileRoot");
  // Called directly, since Walk would count the expected error as a test failure.
  auto file_root = NewVideoFileScanner().ScanUserDirectory(Home() + "/FileRoot");
  ASSERT_FALSE(file_root);
  EXPECT_TRUE(file_root.error().Is(domain::kErrPathNotDirectory));
  EXPECT_EQ(file_root.error().message(), "scan path is not directory: /FileRoot: path is not a directory");

  auto outside = NewVideoFileScanner().ScanUserDirectory(Home() + "/Outside");
  ASSERT_FALSE(outside);
  // This root's text lies inside the home, so the refusal must come from where the link leads.
  EXPECT_TRUE(outside.error().Is(util::kErrOutsideHome));
}

TEST_F(FileWalkerTest, RootsOutsideAUserHomeFail) {
  // In turn: no user below the root, a sibling folder that merely shares the root's text, a path
  // elsewhere, an empty user name, and a ".." that would lead from one user's home into another's.
  for (const std::string& root :
       {Root(), Root() + "X/u1", std::string("/srv/u1"), Root() + "//Movies", Root() + "/u1/../u2/Movies"}) {
    auto result = NewVideoFileScanner().ScanUserDirectory(root);
    ASSERT_FALSE(result) << root;
    // The text says that no user id can be extracted from the path; here the path is given in
    // full, as there is no home to make it relative to.
    EXPECT_EQ(result.error().message(), "无法从路径中提取用户ID: " + root);
  }
  auto missing = NewVideoFileScanner().ScanUserDirectory(Home() + "/Missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(domain::kErrNotExist));
  // Messages name paths inside the home only.
  EXPECT_EQ(missing.error().message(), "open /Missing: No such file or directory");

  struct Case {
    std::string path;
    const char* want;
  };
  // The user is the first component below the root, and an empty string means there is none. No
  // folder is made for u2, so the answer comes from the text of the path and not from the disk.
  const Case cases[] = {{Root() + "/u1/Movies", "u1"}, {Root() + "/u2", "u2"}, {Root(), ""},
                        {Root() + "X/u1", ""},         {Root() + "//x", ""},   {"/elsewhere/u1", ""}};
  for (const Case& c : cases) EXPECT_EQ(ExtractUserIdFromPath(c.path), c.want) << c.path;
}

TEST_F(FileWalkerTest, SkipRulesAllowedHiddenFoldersAndExtraSkip) {
  for (const char* rel : {"Lib/.keep/a.mkv", "Lib/.other/b.mkv", "Lib/.c.mkv", "Lib/skipme/d.mkv", "Lib/e.mkv"}) {
    Touch(rel);
  }
  MediaFileScannerOptions options;
  options.SkipHiddenFiles = true;
  options.SkipHiddenDirs = true;
  options.AllowedHiddenDirs = {".keep"};
  // Accepts each entry that is not a folder, so .c.mkv can be missing below only because of the
  // rule on hidden files.
  options.FileFilter = [](const std::string&, const EntryInfo& info) { return !info.IsDir; };
  // Matches a folder here, and skipping the folder drops d.mkv inside it.
  options.ExtraSkip = [](const std::string&, const EntryInfo& info) { return info.Name == "skipme"; };
  auto result = NewMediaFileScanner(options).ScanUserDirectory(Home() + "/Lib");
  ASSERT_TRUE(result);
  // The allowed .keep is entered in spite of SkipHiddenDirs, and its dot (0x2E) sorts before e.
  EXPECT_EQ(PathsOf(*result), (std::vector<std::string>{"/Lib/.keep/a.mkv", "/Lib/e.mkv"}));

  MakeDir(".hidden-library");
  Touch(".hidden-library/a.mkv");
  // The hidden rule covers the root as well: the walk succeeds, as Walk checks, and lists nothing.
  EXPECT_TRUE(Walk("/.hidden-library").Files.empty());
}

// Runs in a forked child as an unprivileged user, so that modes apply
// even when the tests run as root; prints what the walk saw.
int WalkAsNobody(const std::string& root) {
  // The group goes first, because after setuid the process would no longer have the right to
  // change it. Code 3 keeps a failed switch apart from a failed walk, which returns 1. When not
  // started as root, the child keeps its user.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
  auto result = NewVideoFileScanner().ScanUserDirectory(root);
  if (!result) {
    // Everything is printed to stderr, the stream that EXPECT_EXIT matches against its pattern.
    fprintf(stderr, "error: %s\n", result.error().message().c_str());
    return 1;
  }
  for (const KeptFile& file : result->Files) fprintf(stderr, "file %s\n", file.Path.c_str());
  for (const std::string& path : result->UnreadableEntries) fprintf(stderr, "unavailable %s\n", path.c_str());
  return 0;
}

TEST_F(FileWalkerTest, UnreadableEntriesAreReportedAndTheRestIsWalked) {
  // The child may run as another user and must pass through the temporary folder to reach the
  // home, so group and others get read and search rights.
  fs::permissions(tmp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  Touch("Movies/ok.mkv");
  Touch("Movies/.private/x.mkv");
  Touch("Movies/Locked/Inner/a.mkv");
  Touch("Movies/Locked/b.mkv");
  Touch("Movies/lost+found/c.mkv");
  Touch("Movies/Unlisted/d.mkv");
  Touch("Movies/Zed/e.mkv");
  // The modes change after the files are made, since a folder of mode 0 would refuse new files to
  // an ordinary user.
  chmod((Home() + "/Movies/.private").c_str(), 0);
  chmod((Home() + "/Movies/Locked/Inner").c_str(), 0);
  // When the tests do not run as root the child owns this folder and could read it; c.mkv must be
  // missing then too, which shows that the name decides.
  chmod((Home() + "/Movies/lost+found").c_str(), 0700);
  chmod((Home() + "/Movies/Unlisted").c_str(), 0311);  // searchable, not listable

  // Hidden folders and lost+found are skipped unread; an unreadable folder
  // anywhere else is reported, and the walk goes on past it.
  EXPECT_EXIT(_exit(WalkAsNobody(Home() + "/Movies")), ::testing::ExitedWithCode(0),
              "^file /Movies/Locked/b.mkv\n"
              "file /Movies/Zed/e.mkv\n"
              "file /Movies/ok.mkv\n"
              "unavailable /Movies/Locked/Inner\n"
              "unavailable /Movies/Unlisted\n$");
  // The root itself must be readable.
  EXPECT_EXIT(_exit(WalkAsNobody(Home() + "/Movies/Locked/Inner")), ::testing::ExitedWithCode(1),
              "^error: open /Movies/Locked/Inner: Permission denied\n$");

  // With the old modes an ordinary user could not list these folders to delete them. The 0700 of
  // lost+found already leaves its owner full access.
  chmod((Home() + "/Movies/.private").c_str(), 0755);
  chmod((Home() + "/Movies/Locked/Inner").c_str(), 0755);
  chmod((Home() + "/Movies/Unlisted").c_str(), 0755);
}

TEST_F(FileWalkerTest, AFolderBeyondPathMaxIsReportedAndItsSiblingsWalked) {
  // A home root so long that PATH_MAX comes before the catalogue's bound.
  std::string root = tmp_.path() + "/long";
  while (root.size() < 2100) root += "/" + std::string(200, 'r');
  const std::string home = root + "/u1";
  fs::create_directories(home + "/Movies/Deep");
  // Replaces the root set by SetUp, so that the long path counts as the home root; TearDown unsets
  // the variable as usual.
  setenv("ZEQ_MOVIE_HOME_ROOT", root.c_str(), 1);
  for (const char* rel : {"/Movies/a.mkv", "/Movies/Deep/b.mkv"}) std::ofstream(home + rel) << "x";
  // Made relative to each new folder: the whole path is longer than any
  // single call could take.
  const std::string name(200, 'd');
  // One open descriptor for each level, with Deep at index 0. They serve to create the next level
  // and later to remove it again.
  std::vector<int> levels{open((home + "/Movies/Deep").c_str(), O_PATH | O_DIRECTORY)};
  std::string rel = "/Movies/Deep";
  std::string first_too_long;
  // 25 levels of 201 bytes, slash included, make 5025 bytes, more than PATH_MAX (4096) even before
  // the home is added. The loop runs on past the first folder that is too long, so there are
  // deeper ones the walk must not list separately.
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(mkdirat(levels.back(), name.c_str(), 0755), 0);
    levels.push_back(openat(levels.back(), name.c_str(), O_PATH | O_DIRECTORY));
    rel += "/" + name;
    // Reaching PATH_MAX is already too long, as that limit includes the terminating null: 4095
    // bytes of path still fit.
    if (first_too_long.empty() && home.size() + rel.size() >= PATH_MAX) first_too_long = rel;
  }
  ASSERT_FALSE(first_too_long.empty());
  // Makes sure that the catalogue's own bound is not passed here, so the report below can only
  // stem from PATH_MAX.
  ASSERT_LE(first_too_long.size(), media::domain::kMaxCataloguePathBytes);

  auto walked = NewVideoFileScanner().ScanUserDirectory(home + "/Movies");
  ASSERT_TRUE(walked) << walked.error().message();
  const ScanResult& result = *walked;
  EXPECT_EQ(PathsOf(result), (std::vector<std::string>{"/Movies/Deep/b.mkv", "/Movies/a.mkv"}));
  // The topmost folder that is too long stands for everything below it.
  EXPECT_EQ(result.UnreadableEntries, std::vector<std::string>{first_too_long});
  // Removed from the bottom up: no path call could reach the lower levels.
  for (size_t i = levels.size() - 1; i > 0; --i) {
    close(levels[i]);
    // A folder must be empty to be removed, so the deepest goes first, each by its name relative
    // to its parent's descriptor. The loop ends at index 1 and leaves Deep, whose whole path is
    // short enough for ordinary calls.
    unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  close(levels.front());
}

TEST_F(FileWalkerTest, APathLongerThanTheCatalogueHoldsIsReportedAndItsSiblingsWalked) {
  Touch("Movies/a.mkv");
  const std::string name(200, 'n');
  std::string rel = "/Movies/Deep";
  std::string first_too_long;
  while (first_too_long.empty()) {
    rel += "/" + name;
    // The bound applies to the path from the home on, and a path of exactly that many bytes still
    // fits.
    if (rel.size() > media::domain::kMaxCataloguePathBytes) first_too_long = rel;
  }
  // Touch adds its own slash, so the leading one is cut off.
  Touch(rel.substr(1) + "/b.mkv");
  // A file whose own name takes its path past the bound.
  std::string parent = first_too_long.substr(0, first_too_long.rfind('/'));
  // The parent, a slash, the filler and ".mkv" add up to the bound plus 5. The parent is at most
  // 200 bytes short of the bound, so the name has at most 204 bytes and stays within the usual
  // limit of 255.
  std::string file = parent + "/" + std::string(media::domain::kMaxCataloguePathBytes - parent.size(), 'f') + ".mkv";
  Touch(file.substr(1));

  ScanResult result = Walk("/Movies");
  EXPECT_EQ(PathsOf(result), std::vector<std::string>{"/Movies/a.mkv"});
  // Both share a parent, and f sorts before n. The b.mkv inside the folder is not reported apart
  // from it.
  EXPECT_EQ(result.UnreadableEntries, (std::vector<std::string>{file, first_too_long}));
  EXPECT_TRUE(result.SilentEntries.empty());
}

TEST_F(FileWalkerTest, AShareThatStopsAnsweringIsReportedWithWhatItMet) {
  Touch("Lib/a.mkv");
  tmp_.Write("share/b.mkv", "x");
  MakeDir("Lib/Share");
  testsupport::FuseShare share;
  // An empty string from Mount means success; any other text is the reason for skipping the test.
  if (std::string error = share.Mount(tmp_.path() + "/share", Home() + "/Lib/Share"); !error.empty()) {
    GTEST_SKIP() << "a FUSE share cannot be mounted here: " << error;
  }
  // A walk while the share answers shows that b.mkv can be seen, so its absence later is due to
  // the share.
  ScanResult answering = Walk("/Lib");
  EXPECT_EQ(PathsOf(answering), (std::vector<std::string>{"/Lib/Share/b.mkv", "/Lib/a.mkv"}));
  EXPECT_EQ(answering.MountPoints, std::vector<std::string>{"/Lib/Share"});

  share.Kill();
  ScanResult silent = Walk("/Lib");
  EXPECT_EQ(PathsOf(silent), std::vector<std::string>{"/Lib/a.mkv"});
  EXPECT_EQ(silent.UnreadableEntries, std::vector<std::string>{"/Lib/Share"});
  // The share is in both lists; this one adds the error met, ENOTCONN, which the kernel returns
  // for a FUSE mount whose server is gone.
  EXPECT_EQ(silent.SilentEntries, (std::vector<SilentEntry>{{"/Lib/Share", ENOTCONN}}));
}

TEST_F(FileWalkerTest, NamesThatAreNotUtf8AreListedAsTheyAre) {
  // The scanner decides what becomes of them; the walk keeps the real bytes.
  Touch("Movies/\xD6\xD0\xCE\xC4.mkv");
  // The bytes are no valid UTF-8: 0xD6 opens a two-byte sequence, but 0xD0 is not a continuation
  // byte (0x80 to 0xBF).
  EXPECT_EQ(PathsOf(Walk("/Movies")), std::vector<std::string>{"/Movies/\xD6\xD0\xCE\xC4.mkv"});
}

TEST_F(FileWalkerTest, ListsTheMountPointsItPasses) {
  // The b.mkv in Share is there to be covered by the mount: the walk below finds d.mkv in its
  // place.
  for (const char* rel : {"Lib/a.mkv", "Lib/Share/b.mkv", "Lib/Other/c.mkv", "Bound/d.mkv"}) Touch(rel);
  MakeDir("Lib/Share");
  // Bind mounts of folders of the same file system: the device numbers are
  // the same, the mounts are not.
  struct Bind {
    std::string target;
    // Runs on each way out of the test, and before the fixture's temporary folder goes, so that
    // nothing deletes through the mount. MNT_DETACH works even while the mount is in use.
    ~Bind() {
      if (!target.empty()) ::umount2(target.c_str(), MNT_DETACH);
    }
  };
  Bind share{Home() + "/Lib/Share"};
  if (::mount((Home() + "/Bound").c_str(), share.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    // Nothing was mounted, so the destructor must have nothing to unmount.
    share.target.clear();
    GTEST_SKIP() << "mount --bind is not permitted here: " << std::strerror(errno);
  }
  ScanResult lib = Walk("/Lib");
  EXPECT_EQ(lib.MountPoints, std::vector<std::string>{"/Lib/Share"});
  EXPECT_EQ(PathsOf(lib), (std::vector<std::string>{"/Lib/Other/c.mkv", "/Lib/Share/d.mkv", "/Lib/a.mkv"}));
  // The walked folder itself, when it is a mount point.
  EXPECT_EQ(Walk("/Lib/Share").MountPoints, std::vector<std::string>{"/Lib/Share"});
  // The mount next to this folder is not listed: only mounts met on the walk count.
  EXPECT_EQ(Walk("/Lib/Other").MountPoints, std::vector<std::string>{});
  // Each with the unique id of its mount, where the kernel tells one.
  for (const auto& [point, id] : lib.MountIds) EXPECT_EQ(point, "/Lib/Share");
}

}  // namespace file_walker_test_cc
}  // namespace
}  // namespace medialib::scan
