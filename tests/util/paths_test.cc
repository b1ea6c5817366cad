/*
 * Checks the path helpers: pure text functions on directories and URLs, then functions that map a
 * user id to a home folder and keep requests inside it, then creation of cache folders. The latter
 * two groups take their roots from environment variables, which the fixture points into a
 * temporary folder before each test, so real links and folders can be made there. The central
 * contrast is between judging a path by its text and judging it by where its links lead.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "util/dirpath.h"
#include "util/mkdirs.h"
#include "util/userpath.h"

namespace util {
namespace {
namespace paths_test_cc {

// GoogleTest builds a new fixture object for each test, so every test gets its own tmp_. The
// variables have to be set before any path function under test is called.
class HomeRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEQ_MOVIE_HOME_ROOT", (tmp_.path() + "/home").c_str(), 1);
    setenv("ZEQ_MOVIE_CACHE_DIR", (tmp_.path() + "/cache").c_str(), 1);
    setenv("ZEQ_MOVIE_STORAGE_CACHE_DIR", (tmp_.path() + "/var/cache").c_str(), 1);
  }
  // The environment belongs to the whole process, so the variables are cleared to keep this test's
  // paths from reaching later ones.
  void TearDown() override {
    unsetenv("ZEQ_MOVIE_HOME_ROOT");
    unsetenv("ZEQ_MOVIE_CACHE_DIR");
    unsetenv("ZEQ_MOVIE_STORAGE_CACHE_DIR");
  }
  std::string Home(const std::string& uid) { return tmp_.path() + "/home/" + uid; }
  testsupport::TempDir tmp_;
};

TEST(DirPath, IsPathInDirectory) {
  struct Case {
    const char* path;
    const char* dir;
    bool want;
  };
  // Matching goes by whole path components and is case-sensitive: /ab is not in /a, though it
  // starts with the same text. A directory contains itself, and a trailing slash makes no
  // difference. An empty directory stands for the root, while an empty path is in nothing.
  const Case cases[] = {
      {"/a/b", "/a", true}, {"/a", "/a/", true}, {"/ab", "/a", false},  {"/x", "/", true},
      {"/", "", true},      {"", "", false},     {"/A/b", "/a", false}, {"/a/b/c", "/a/b/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPathInDirectory(c.path, c.dir), c.want) << c.path << " in " << c.dir;
}

TEST(DirPath, Helpers) {
  EXPECT_EQ(NormalizeDirectoryPath("/a/"), "/a");
  EXPECT_EQ(NormalizeDirectoryPath(""), "/");
  EXPECT_EQ(DirectoryPathWithSlash("/"), "/");
  EXPECT_EQ(DirectoryPathWithSlash("/a"), "/a/");
  EXPECT_EQ(BuildDirectoryFileLikePattern("/"), "/%");
  EXPECT_EQ(BuildDirectoryFileLikePattern("/my_dir/100%\\"), "/my\\_dir/100\\%\\\\/%");
  EXPECT_EQ(FormatOptionalString(std::nullopt), "<unchanged>");
  EXPECT_EQ(FormatOptionalString(""), "<empty>");
  EXPECT_EQ(FormatOptionalString("x"), "x");
}

TEST(DirPath, SafeURLForLog) {
  struct Case {
    const char* url;
    const char* want;
  };
  // What remains is host, port and path. Scheme, user info, query and fragment are dropped, since
  // they can carry credentials; outer spaces are trimmed and an inner one becomes %20. Without a
  // host the result is a fixed marker and none of the input.
  const Case cases[] = {
      {"https://image.example.org/t/p/original/abc.jpg?sig=secret&x=1", "image.example.org/t/p/original/abc.jpg"},
      {" http://user:pw@host:8080/a b#frag ", "host:8080/a%20b"},
      {"no-host/path", "<invalid>"},
      {"", "<invalid>"},
      {"http:///path", "<invalid>"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeURLForLog(c.url), c.want) << c.url;
}

TEST_F(HomeRootTest, ValidateUserID) {
  const std::string good[] = {"42", "u1", "alice.smith", "用户", std::string(128, 'a')};
  for (const std::string& uid : good) EXPECT_TRUE(ValidateUserID(uid).has_value()) << uid;
  // The explicit length keeps the embedded NUL in the string. 129 bytes is one past the longest
  // accepted id, and U+3000 is a space outside ASCII.
  const std::string bad[] = {
      "",     ".",       "..", "u1/../u2", "a\\b", "a b", std::string("a\0b", 3), "a\nb", std::string(129, 'a'),
      "\xff", "a\u3000b"};
  for (const std::string& uid : bad) {
    auto r = ValidateUserID(uid);
    ASSERT_FALSE(r.has_value()) << uid;
    EXPECT_TRUE(r.error().Is(kErrInvalidUserID));
    // The home lookup applies the same check, so a bad id never yields a path.
    EXPECT_FALSE(GetUserHomeDir(uid).has_value()) << uid;
  }
}

TEST_F(HomeRootTest, HomeRelativePaths) {
  std::string home = Home("u1");
  EXPECT_EQ(*GetUserHomeDir("u1"), home);
  EXPECT_EQ(BuildMediaMetaParsePath("u1", home + "/Movies/Film.mkv"), "Movies/Film.mkv");
  EXPECT_EQ(BuildMediaMetaParsePath("u1", home + "/ Movies/Film.mkv "), "Movies/Film.mkv");
  EXPECT_EQ(BuildMediaMetaParsePath("u1", home), "");
  EXPECT_EQ(BuildMediaMetaParsePath("u1", "/elsewhere/Film.mkv"), "");
  // The home of u10 is not inside the home of u1.
  EXPECT_EQ(BuildMediaMetaParsePath("u1", Home("u10") + "/x.mkv"), "");
  // A path outside the home comes back unchanged here, while BuildMediaMetaParsePath answers with
  // an empty string.
  EXPECT_EQ(TrimUserHomeDir("u1", Home("u10") + "/x"), Home("u10") + "/x");
  EXPECT_EQ(TrimUserHomeDir("u1", home + "/x"), "/x");
  EXPECT_EQ(TrimUserHomeDir("u1", home), "");
  EXPECT_EQ(*BuildFullPath("u1", "/Movies/a.mkv"), home + "/Movies/a.mkv");
  EXPECT_EQ(*BuildFullPath("u1", "Movies/a.mkv"), home + "/Movies/a.mkv");
  // The join resolves .. without confining the result to the home; ResolveInHome is what refuses
  // such a path.
  EXPECT_EQ(*BuildFullPath("u1", "../u2/x"), Home("u2") + "/x");
}

TEST_F(HomeRootTest, ResolveInHome) {
  std::string home = Home("u1");
  std::filesystem::create_directories(home + "/Movies");
  std::filesystem::create_directories(Home("u2"));
  std::filesystem::create_symlink(Home("u2"), home + "/escape");
  std::filesystem::create_symlink(home + "/Movies", home + "/inside");
  // The target does not exist, so a check that merely looked for existing files could not tell
  // where the link leads.
  std::filesystem::create_symlink(Home("u2") + "/not-yet", home + "/dangling-out");
  // The link itself lands in the home, and its relative target is read from there, so it points
  // inside.
  std::filesystem::create_symlink("Movies/not-yet.mkv", home + "/Movies/../dangling-in");
  // Read from the link's folder, the first .. gives the home and the second the folder holding all
  // homes, so the target is u2/x.
  std::filesystem::create_symlink("../../u2/x", home + "/Movies/relative-out");
  std::filesystem::create_symlink(home + "/loop-b", home + "/loop-a");
  std::filesystem::create_symlink(home + "/loop-a", home + "/loop-b");

  struct Case {
    const char* rel;
    HomeAccess access;
    const char* want;  // relative to the home; nullptr: refused
  };
  // kLexical judges the normalized text alone, so /escape/x.mkv passes there and fails under
  // kResolved, which follows links, including dangling ones and ones in the middle of a path. A
  // loop is refused like an escape.
  const Case cases[] = {
      {"/Movies/a.mkv", HomeAccess::kResolved, "/Movies/a.mkv"},
      {"Movies/../Movies/a.mkv", HomeAccess::kResolved, "/Movies/a.mkv"},
      {"/", HomeAccess::kResolved, ""},
      {"..", HomeAccess::kResolved, nullptr},
      {"../u2/x", HomeAccess::kLexical, nullptr},
      {"/Movies/../../u2", HomeAccess::kResolved, nullptr},
      {"/escape/x.mkv", HomeAccess::kLexical, "/escape/x.mkv"},
      {"/escape/x.mkv", HomeAccess::kResolved, nullptr},
      {"/escape", HomeAccess::kResolved, nullptr},
      {"/inside/new.mkv", HomeAccess::kResolved, "/inside/new.mkv"},
      {"/dangling-out", HomeAccess::kResolved, nullptr},
      {"/dangling-out/sub/new.mkv", HomeAccess::kResolved, nullptr},
      {"/dangling-in", HomeAccess::kResolved, "/dangling-in"},
      {"/Movies/relative-out", HomeAccess::kResolved, nullptr},
      {"/loop-a", HomeAccess::kResolved, nullptr},
  };
  for (const Case& c : cases) {
    auto r = ResolveInHome("u1", c.rel, c.access);
    if (c.want == nullptr) {
      ASSERT_FALSE(r.has_value()) << c.rel;
      EXPECT_TRUE(r.error().Is(kErrOutsideHome)) << c.rel;
    } else {
      ASSERT_TRUE(r.has_value()) << c.rel;
      // The result is the normalized request, not the link's target: /inside/new.mkv stays as it
      // is and does not become /Movies/new.mkv.
      EXPECT_EQ(*r, home + c.want) << c.rel;
    }
  }
  // A bad id is reported as such, not as a path outside the home.
  EXPECT_TRUE(ResolveInHome("u1/../u2", "/x").error().Is(kErrInvalidUserID));
}

TEST_F(HomeRootTest, CacheFolders) {
  std::string images = JoinCacheDir({"media-images"});
  EXPECT_EQ(images, tmp_.path() + "/cache/media-images");
  EXPECT_TRUE(std::filesystem::is_directory(images));
  std::string tmdb = JoinStoreageCacheDir({"tmdb-metadata"});
  EXPECT_EQ(tmdb, tmp_.path() + "/var/cache/tmdb-metadata");
  EXPECT_TRUE(std::filesystem::is_directory(tmdb));
}

TEST_F(HomeRootTest, CacheFoldersHaveMode0755WhateverTheUmask) {
  // Under this umask a plain mkdir with 0755 would give 0755 & ~0077 = 0700, so the mode has to be
  // enforced separately. The umask is process-wide and is restored before any check can leave the
  // test.
  mode_t saved = umask(0077);
  std::string deep = JoinCacheDir({"a", "b"});
  umask(saved);
  // Parents created on the way must have the mode too, not just the last folder.
  for (const std::string& dir : {tmp_.path() + "/cache", tmp_.path() + "/cache/a", deep}) {
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
  }
  std::string file = tmp_.path() + "/plain";
  // The temporary stream closes at the end of the statement, leaving a regular file where a folder
  // would be needed, so creating anything below it must fail.
  std::ofstream(file) << "x";
  EXPECT_FALSE(MakeDirs(file + "/below").has_value());
  EXPECT_TRUE(MakeDirs(deep).has_value());  // existing folders are fine
}

}  // namespace paths_test_cc
}  // namespace
}  // namespace util
