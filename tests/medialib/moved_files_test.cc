// Which vanished rows a pass pairs with new paths as moved files, when a
// moved file keeps its match, which recorded mount points it holds as not
// mounted and which it finds moved.
#include "medialib/scan/moved_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/errors.h"
#include "medialib/scan/unmounted_shares.h"

namespace medialib::scan {
namespace {
namespace moved_files_test_cc {

using media::domain::MediaItem;

// A fixed time keeps the comparisons exact; kLater is far enough off to count as another
// modification time.
const util::SysTime kTime = util::SysTime(std::chrono::seconds(1700000000));
const util::SysTime kLater = kTime + std::chrono::seconds(5);
// The mount that both the new files and the rows' folders have by default. A case that gives 41
// puts its file in another mount.
constexpr uint64_t kMount = 40;

// A stored film row; inode 0 stands for a row stored before identities were
// recorded. Its device is the one its folder has now, but below /Again
// (a disk attached again under device 9) and /Stick (a file system that
// numbers inodes at each mount).
MediaItem Row(uint64_t id, std::string path, int64_t inode, int64_t size = 100,
              std::optional<util::SysTime> time = kTime, std::string type = "Movie") {
  MediaItem row;
  row.ID = id;
  row.Path = std::move(path);
  row.ItemType = std::move(type);
  row.FileSize = size;
  row.FileModTime = time;
  // Device 7 is also the default of NewFile, so a row and a file differ only where a case says so.
  // A row without an inode has no device either.
  row.FileDevice = inode == 0 ? 0 : 7;
  row.FileInode = inode;
  return row;
}

// A file the walk found at a path not stored before. The defaults equal those of Row, so a case
// spells out only what differs.
struct NewFile {
  std::string path;
  int64_t inode;
  int64_t size = 100;
  util::SysTime time = kTime;
  uint64_t mount = kMount;
  int64_t device = 7;
};

// A row with a recorded identity pairs by device, inode, size and time within one mount. A row
// without one pairs by size and time. Where the device changed or inode numbers mean nothing, the
// name has to agree as well. A tie on either side pairs nothing, since a wrong pair would give one
// film's match to another file.
TEST(FindMovedFilesTest, PairsOnlyFilesThatAreSurelyTheSame) {
  struct Case {
    const char* name;
    std::vector<MediaItem> vanished;
    std::vector<NewFile> added;
    std::vector<std::pair<uint64_t, std::string>> moves;  // row id, new path
  };
  // In the case with rows 1 and 2, row 1 takes /M/b.mkv by inode 11. That leaves /M/d.mkv as the
  // one file of size 100 and time kTime, so row 2, which has no inode, gets it. Were /M/b.mkv
  // still counted, row 2 would have two candidates and stay unpaired, as in the case of two new
  // files of a kind.
  const Case cases[] = {
      {"same inode, size and time in the same mount", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11}}, {{1, "/M/b.mkv"}}},
      {"inode reused at once by a new file of the same size",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/b.mkv", 11, 100, kLater}},
       {}},
      {"the same inode in another mount", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11, 100, kTime, 41}}, {}},
      {"another file", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 12}}, {}},
      {"inode reused by a file of another size", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11, 200}}, {}},
      {"an identity recorded is not matched by size and time",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/b.mkv", 12, 100, kTime}},
       {}},
      {"two links to one file appear", {Row(1, "/M/a.mkv", 11)}, {{"/M/b.mkv", 11}, {"/M/c.mkv", 11}}, {}},
      {"older row by size and time", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12}}, {{1, "/M/b.mkv"}}},
      {"older row, other time", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12, 100, kLater}}, {}},
      {"older rows, two of a kind", {Row(1, "/M/a.mkv", 0), Row(2, "/M/c.mkv", 0)}, {{"/M/b.mkv", 12}}, {}},
      {"older row, two new files of a kind", {Row(1, "/M/a.mkv", 0)}, {{"/M/b.mkv", 12}, {"/M/c.mkv", 13}}, {}},
      {"older row without a recorded time", {Row(1, "/M/a.mkv", 0, 100, std::nullopt)}, {{"/M/b.mkv", 12}}, {}},
      {"a file paired by identity is no candidate by size and time",
       {Row(1, "/M/a.mkv", 11), Row(2, "/M/c.mkv", 0)},
       {{"/M/b.mkv", 11}, {"/M/d.mkv", 14}},
       {{1, "/M/b.mkv"}, {2, "/M/d.mkv"}}},
      {"a row whose mount cannot be told", {Row(1, "/Gone/a.mkv", 11)}, {{"/M/b.mkv", 11}}, {}},
      {"rows without a file never move", {Row(1, "/M/Show", 0, 0, kTime, "Series")}, {{"/M/b.mkv", 12, 0}}, {}},
      {"the same inode, size and time on another device of the mount (a btrfs subvolume)",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/Sub/a.mkv", 11, 100, kTime, kMount, 8}},
       {}},
      {"a disk attached again: a name that reads as the row's",
       {Row(1, "/Again/Fight Club (1999).mkv", 11)},
       {{"/Again/Fight.Club.1999.mkv", 11, 100, kTime, kMount, 9}},
       {{1, "/Again/Fight.Club.1999.mkv"}}},
      {"a disk attached again: a name of another film",
       {Row(1, "/Again/Fight Club (1999).mkv", 11)},
       {{"/Again/Night Ride (2010).mkv", 11, 100, kTime, kMount, 9}},
       {}},
      {"inodes numbered anew: equal files follow their names, not their inodes",
       {Row(1, "/Stick/Dark.S01E01.mkv", 11, 100, kTime, "Episode"),
        Row(2, "/Stick/Dark.S01E02.mkv", 12, 100, kTime, "Episode")},
       {{"/Stick/Season 1/Dark.S01E01.mkv", 12}, {"/Stick/Season 1/Dark.S01E02.mkv", 11}},
       {{1, "/Stick/Season 1/Dark.S01E01.mkv"}, {2, "/Stick/Season 1/Dark.S01E02.mkv"}}},
      {"inodes numbered anew: two candidates of one name",
       {Row(1, "/Stick/Dark.S01E01.mkv", 11, 100, kTime, "Episode")},
       {{"/Stick/A/Dark.S01E01.mkv", 11}, {"/Stick/B/Dark.S01E01.mkv", 12}},
       {}},
      {"inodes numbered anew: the same file name in a folder whose name reads otherwise",
       {Row(1, "/Stick/VID_20240101_101010.mp4", 11, 100, kTime, "Video")},
       {{"/Stick/Fight Club (1999)/VID_20240101_101010.mp4", 12}},
       {{1, "/Stick/Fight Club (1999)/VID_20240101_101010.mp4"}}},
      {"inodes numbered anew: the same file name twice",
       {Row(1, "/Stick/VID_20240101_101010.mp4", 11, 100, kTime, "Video")},
       {{"/Stick/A/VID_20240101_101010.mp4", 12}, {"/Stick/B/VID_20240101_101010.mp4", 13}},
       {}},
      {"a copy to another subvolume: its old inode gone, the same file name, size and time",
       {Row(1, "/M/a/Fight Club (1999).mkv", 21)},
       {{"/M/b/Fight Club (1999).mkv", 21, 100, kTime, kMount, 8}},
       {{1, "/M/b/Fight Club (1999).mkv"}}},
      {"a copy under another name",
       {Row(1, "/M/a/Fight Club (1999).mkv", 21)},
       {{"/M/b/Fight.Club.1999.mkv", 22, 100, kTime, kMount, 8}},
       {}},
      {"a copy of another time",
       {Row(1, "/M/a/Fight Club (1999).mkv", 21)},
       {{"/M/b/Fight Club (1999).mkv", 22, 100, kLater, kMount, 8}},
       {}},
      {"several moves in the order of the new paths",
       {Row(1, "/M/a.mkv", 11, 100, kTime, "Episode"), Row(2, "/M/c.mp4", 13, 50, kTime, "Video")},
       {{"/M/Sub/c.mp4", 13, 50}, {"/M/S2/a.mkv", 11}},
       {{2, "/M/Sub/c.mp4"}, {1, "/M/S2/a.mkv"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    std::vector<std::string> added;
    for (const NewFile& file : c.added) {
      walk.Files.push_back({file.path, {file.size, file.time, {}, file.device, file.inode, file.mount}});
      // Only the paths listed here are candidates. /M/kept.mkv below enters the walk alone, though
      // it has the inode 11, size 100 and time of row 1 in the first case. If it counted, that
      // case would see two files of one identity and pair nothing.
      added.push_back(file.path);
    }
    // A walked path that was already stored is never a candidate.
    walk.Files.push_back({"/M/kept.mkv", {100, kTime, {}, 7, 11, kMount}});
    std::vector<std::pair<uint64_t, std::string>> moves;
    // Rows below /Gone lie in no mount that can be told now.
    RowPlace mount_of = [](const MediaItem& row) -> std::optional<FolderPlace> {
      if (row.Path.starts_with("/Gone/")) return std::nullopt;
      // Below /Again the folder now has device 9 while the row recorded 7, so the identity cannot
      // match as it stands and the name has to confirm it. Below /Stick the last field is false,
      // which says that inode numbers do not last there, so an equal inode proves nothing.
      return FolderPlace{kMount, row.Path.starts_with("/Again/") ? 9 : 7, !row.Path.starts_with("/Stick/")};
    };
    // The moves are compared as a list, so their order counts too. It follows the new paths as
    // given: in the last case row 2 comes first because /M/Sub/c.mp4 stands before /M/S2/a.mkv,
    // although row 1 comes first among the vanished rows.
    for (const MovedFile& move : FindMovedFiles(walk, added, c.vanished, mount_of)) {
      moves.emplace_back(move.Row->ID, move.Path);
      // The facts are those of the new path.
      auto file = std::find_if(c.added.begin(), c.added.end(), [&](const NewFile& f) { return f.path == move.Path; });
      EXPECT_EQ(move.File.Inode, file->inode) << move.Path;
    }
    EXPECT_EQ(moves, c.moves);
  }
}

// A stored path can still exist while its row's file has gone elsewhere, and the row must then not
// be taken for the file now lying there. The path departs when the row's identity, size included,
// is found at exactly one other walked path.
TEST(FindDepartedPathsTest, PathsWhoseRowsFileLeftForAnotherWalkedPath) {
  struct Case {
    const char* name;
    std::vector<MediaItem> rows;
    std::vector<NewFile> walked;
    bool stable = true;  // the file system keeps inode numbers
    std::vector<std::string> departed;
  };
  // A row with GoneAt set is held: its file was already missing before this walk.
  MediaItem held = Row(2, "/M/b.mkv", 12);
  held.GoneAt = kTime;
  // In the chain, inode 11 went from a to b and inode 12 from b to c. Only /M/b.mkv is reported,
  // because /M/a.mkv is not walked any more and so is a vanished path, not a departed one. In the
  // last case the same swap as above reports /M/a.mkv alone, since the row at /M/b.mkv is held.
  const Case cases[] = {
      {"in place", {Row(1, "/M/a.mkv", 11)}, {{"/M/a.mkv", 11}}, true, {}},
      {"a swap",
       {Row(1, "/M/a.mkv", 11), Row(2, "/M/b.mkv", 12)},
       {{"/M/a.mkv", 12}, {"/M/b.mkv", 11}},
       true,
       {"/M/a.mkv", "/M/b.mkv"}},
      {"a chain",
       {Row(1, "/M/a.mkv", 11), Row(2, "/M/b.mkv", 12)},
       {{"/M/b.mkv", 11}, {"/M/c.mkv", 12}},
       true,
       {"/M/b.mkv"}},
      {"a file replaced in place", {Row(1, "/M/a.mkv", 11)}, {{"/M/a.mkv", 13}}, true, {}},
      {"the row's inode elsewhere with another size",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/a.mkv", 13}, {"/M/c.mkv", 11, 5}},
       true,
       {}},
      {"the row's inode at two paths (links)",
       {Row(1, "/M/a.mkv", 11)},
       {{"/M/a.mkv", 13}, {"/M/c.mkv", 11}, {"/M/d.mkv", 11}},
       true,
       {}},
      {"inode numbers of no meaning",
       {Row(1, "/M/a.mkv", 11), Row(2, "/M/b.mkv", 12)},
       {{"/M/a.mkv", 12}, {"/M/b.mkv", 11}},
       false,
       {}},
      {"a path with a held row",
       {Row(1, "/M/a.mkv", 11), held},
       {{"/M/a.mkv", 12}, {"/M/b.mkv", 11}},
       true,
       {"/M/a.mkv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    for (const NewFile& file : c.walked) {
      walk.Files.push_back({file.path, {file.size, file.time, {}, file.device, file.inode, file.mount}});
    }
    RowsByPath rows;
    // The map keeps pointers, so the loop takes the rows by reference; the address of a copy would
    // dangle after its turn. A path maps to a list because more than one row can have it.
    for (const MediaItem& row : c.rows) rows[row.Path].push_back(&row);
    // The callback tells for a path whether its file system keeps inode numbers. When it answers
    // false, even a plain swap reports nothing, because the numbers may have been dealt out anew.
    EXPECT_EQ(FindDepartedPaths(walk, rows, [&](const std::string&) { return c.stable; }), c.departed);
  }
}

// The paths are compared by what they read as, not letter by letter. Dots for spaces and another
// folder change nothing, while another year, episode or title does. Two clips whose names differ
// in one letter are two videos.
TEST(NamesReadAlikeTest, KindTitleYearAndEpisodeDecide) {
  struct Case {
    const char* old_path;
    const char* new_path;
    bool alike;
  };
  const Case cases[] = {
      {"/M/Films/Fight Club (1999).mkv", "/M/Films/Fight.Club.1999.mkv", true},
      {"/M/Films/Fight Club (1999).mkv", "/M/Archive/Fight Club (1999).mkv", true},
      {"/M/Films/Fight Club (1999).mkv", "/M/Films/Night Ride (2010).mkv", false},
      {"/M/Films/Fight Club (1999).mkv", "/M/Films/Fight Club (2009).mkv", false},
      {"/M/Shows/Dark/Dark.S01E02.mkv", "/M/Shows/Dark/Season 1/Dark.S01E02.mkv", true},
      {"/M/Shows/Dark/Dark.S01E02.mkv", "/M/Shows/Dark/Dark.S01E03.mkv", false},
      {"/M/Clips/clip_a.mp4", "/M/Clips/clip_c.mp4", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NamesReadAlike(c.old_path, c.new_path), c.alike) << c.old_path << " -> " << c.new_path;
}

TEST(UnmountedSharesTest, RecordedMountPointsNoLongerMounted) {
  struct Case {
    const char* name;
    std::vector<std::string> recorded;
    std::vector<std::string> mounted;  // as the walk found them
    std::vector<std::string> unreadable;
    std::vector<std::string> unmounted;
  };
  // A recorded point is reported only if the walk could have seen it. One below an unreadable
  // folder may still be mounted, and one outside the walked library is not this walk's concern.
  // The folder test goes by whole components: the unreadable /Lib/Sha says nothing about
  // /Lib/Share, which is reported.
  const Case cases[] = {
      {"all still mounted", {"/Lib", "/Lib/Share"}, {"/Lib", "/Lib/Share"}, {}, {}},
      {"the root", {"/Lib"}, {}, {}, {"/Lib"}},
      {"a sub-folder, gone or part of its parent's mount", {"/Lib", "/Lib/Share"}, {"/Lib"}, {}, {"/Lib/Share"}},
      {"a new mount is no loss", {}, {"/Lib/New"}, {}, {}},
      {"below an unreadable folder", {"/Lib/Locked/Share"}, {}, {"/Lib/Locked"}, {}},
      {"a folder is no prefix of a name", {"/Lib/Share"}, {}, {"/Lib/Sha"}, {"/Lib/Share"}},
      {"a mount of the library's former folder", {"/Old/Share"}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    walk.DirPath = "/Lib";
    walk.MountPoints = c.mounted;
    walk.UnreadableEntries = c.unreadable;
    EXPECT_EQ(FindUnmountedShares(c.recorded, walk), c.unmounted);
  }
}

// A mount keeps its id when a folder above it is renamed, so a recorded id found at a new path
// shows where the share went. Without this its rows would be held as unmounted while the same
// files came in as new ones.
TEST(UnmountedSharesTest, AMountFoundAtAnotherPathInTheSameRunHasMoved) {
  struct Case {
    const char* name;
    std::vector<std::string> recorded;
    domain::RecordedMountIds ids;
    std::vector<std::string> mounted;  // as the walk found them, with ids 7 and 8
    std::map<std::string, std::string> moved;
  };
  // Ids are dealt out afresh at each boot, so they compare only within one run of the kernel. The
  // recorded 7 of boot-0 therefore does not match the 7 that this walk, in boot-1, found at
  // /Lib/Other.
  const Case cases[] = {
      {"a parent renamed",
       {"/Lib/Shares/Disk"},
       {"boot-1", {{"/Lib/Shares/Disk", 7}}},
       {"/Lib/Moved/Disk"},
       {{"/Lib/Shares/Disk", "/Lib/Moved/Disk"}}},
      {"still in place", {"/Lib/Disk"}, {"boot-1", {{"/Lib/Disk", 7}}}, {"/Lib/Disk"}, {}},
      {"another mount at another path", {"/Lib/Disk"}, {"boot-1", {{"/Lib/Disk", 9}}}, {"/Lib/Other"}, {}},
      {"an id of another run of the kernel", {"/Lib/Disk"}, {"boot-0", {{"/Lib/Disk", 7}}}, {"/Lib/Other"}, {}},
      {"no ids recorded", {"/Lib/Disk"}, {}, {"/Lib/Other"}, {}},
      {"two moved, one gone",
       {"/Lib/A/Disk", "/Lib/A/Disk/Inner", "/Lib/Gone"},
       {"boot-1", {{"/Lib/A/Disk", 7}, {"/Lib/A/Disk/Inner", 8}, {"/Lib/Gone", 3}}},
       {"/Lib/B/Disk", "/Lib/B/Disk/Inner"},
       {{"/Lib/A/Disk", "/Lib/B/Disk"}, {"/Lib/A/Disk/Inner", "/Lib/B/Disk/Inner"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    walk.DirPath = "/Lib";
    walk.MountPoints = c.mounted;
    // The mounted paths get 7, 8 and so on in their order. In the last case /Lib/B/Disk gets 7 and
    // its Inner gets 8, which match the recorded ids of the two old paths. Id 3 of /Lib/Gone is
    // found nowhere, so that point is left out of the map.
    for (size_t i = 0; i < c.mounted.size(); ++i) walk.MountIds[c.mounted[i]] = 7 + i;
    EXPECT_EQ(FindMovedMounts(c.recorded, c.ids, walk, "boot-1"), c.moved);
  }
}

// Two steps are checked in a row. FindRemountedPoints gives the recorded points that are mounted
// now but with another file system id, or with none. FindReplacedShares then keeps those where the
// stored files are not in place, since a changed id alone does not prove another disk.
TEST(UnmountedSharesTest, AnotherDiskAtARecordedMountPointHoldsItBack) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> recorded;  // file systems by mount point
    std::map<std::string, std::string> now;       // as the walk found them at /Lib/Disk, mounted
    std::vector<std::string> walked;              // files, of the rows' size and time
    std::vector<std::string> remounted;
    std::vector<std::string> replaced;
  };
  const std::string film = "/Lib/Disk/Fight Club (1999).mkv";
  // In the last case the id went from fs:a to fs:b, so the point is remounted, but the film is
  // still at its path with the row's size and time, so nothing is replaced. With /Lib/Disk/Night
  // Ride.mkv in its place the film is missing and the point is held back.
  const Case cases[] = {
      {"the same disk", {{"/Lib/Disk", "fs:a"}}, {{"/Lib/Disk", "fs:a"}}, {}, {}, {}},
      {"another disk",
       {{"/Lib/Disk", "fs:a"}},
       {{"/Lib/Disk", "fs:b"}},
       {"/Lib/Disk/Night Ride.mkv"},
       {"/Lib/Disk"},
       {"/Lib/Disk"}},
      {"one that cannot be identified", {{"/Lib/Disk", "fs:a"}}, {}, {}, {"/Lib/Disk"}, {"/Lib/Disk"}},
      {"nothing recorded for the point", {}, {{"/Lib/Disk", "fs:b"}}, {}, {}, {}},
      {"a point not mounted now is no other disk", {{"/Lib/Gone", "fs:a"}}, {{"/Lib/Disk", "fs:b"}}, {}, {}, {}},
      {"another id, but the first disk's files in place",
       {{"/Lib/Disk", "fs:a"}},
       {{"/Lib/Disk", "fs:b"}},
       {film},
       {"/Lib/Disk"},
       {}},
  };
  MediaItem row = Row(1, film, 11);
  // This row lies outside the mount point and is never walked, so its missing file must not make
  // /Lib/Disk count as replaced.
  MediaItem elsewhere = Row(2, "/Lib/Local/a.mkv", 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanResult walk;
    walk.DirPath = "/Lib";
    // /Lib/Disk is mounted in every case, even when c.now is empty. An empty map thus means a
    // mount without a known id, not a point without a mount.
    walk.MountPoints = {"/Lib/Disk"};
    walk.MountFileSystems = c.now;
    for (const std::string& path : c.walked) walk.Files.push_back({path, {100, kTime, {}, 7, 11, kMount}});
    const std::vector<std::string> remounted = FindRemountedPoints(c.recorded, walk);
    EXPECT_EQ(remounted, c.remounted);
    EXPECT_EQ(FindReplacedShares(remounted, {row, elsewhere}, walk), c.replaced);
  }
  // A point whose disk held no row has nothing to keep.
  ScanResult walk;
  // The files of this walk are empty too, so the result is empty only because no given row lies
  // below the point.
  walk.MountPoints = {"/Lib/Disk"};
  EXPECT_TRUE(FindReplacedShares({"/Lib/Disk"}, {elsewhere}, walk).empty());
}

TEST(UnmountedSharesTest, TheErrorNamesTheFoldersAndCountsTheRest) {
  struct Case {
    std::vector<std::string> shares;
    const char* message;
  };
  // Up to three folders are named and the others counted: of five, /a, /b and /c appear and 2
  // remain. The wording changes between one folder and several.
  const Case cases[] = {
      {{"/Lib/Share"}, "folder is not mounted, its items are kept: /Lib/Share"},
      {{"/a", "/b", "/c", "/d", "/e"}, "folders are not mounted, their items are kept: /a, /b, /c and 2 more"},
  };
  for (const Case& c : cases) {
    util::Error error = UnmountedSharesError(c.shares);
    EXPECT_EQ(error.message(), c.message);
    // The message varies with the folders, so a caller tells the error by its kind, which has to
    // survive the added text.
    EXPECT_TRUE(error.Is(kErrShareNotMounted));
  }
  // The 5 is the library's id and goes into the request that the message offers.
  util::Error replaced = ReplacedSharesError({"/Lib/Disk"}, 5);
  EXPECT_EQ(replaced.message(),
            "another disk is mounted at /Lib/Disk, the items of the first are kept; "
            "POST /medialib/5/scan?acceptDisk=true accepts it");
  EXPECT_TRUE(replaced.Is(kErrShareReplaced));
}

}  // namespace moved_files_test_cc
}  // namespace
}  // namespace medialib::scan
