/*
 * Checks how OpenFollowingBeneath resolves paths and symbolic links below a home folder. The
 * fixture builds two homes side by side, with links that stay inside the first, leave it or loop,
 * and holds an O_PATH descriptor of the first home. Each case opens a path from that descriptor
 * and compares either the error code or the names listed in the opened folder.
 */
#include "util/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_dir.h"
#include "util/dir_entries.h"

namespace util {
namespace {
namespace beneath_test_cc {

namespace fs = std::filesystem;

// A home with folders, files and links of every kind, and a neighbour's
// home beside it.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Write("home/u1/Store/Season/e01.mkv", "e01");
    tmp_.Write("home/u1/Store/real.mkv", "real");
    tmp_.Write("home/u2/Videos/film.mkv", "u2");
    fs::create_directory_symlink(Home() + "/Store", Home() + "/Absolute");
    fs::create_directory_symlink("Store/Season", Home() + "/Relative");
    fs::create_directory_symlink(tmp_.path() + "/home/u2/Videos", Home() + "/Neighbour");
    // Relative to the link's own folder, u1, so it reaches the neighbour without an absolute path.
    fs::create_directory_symlink("../u2/Videos", Home() + "/Climb");
    fs::create_symlink("Loop", Home() + "/Loop");
    // Climbs twice from Store/Season, which ends exactly at the home and not above it, so
    // following it is allowed.
    fs::create_directory_symlink("Store/Season/../../Store", Home() + "/Back");
    fs::create_symlink(Home() + "/Store/real.mkv", Home() + "/film.mkv");
    home_ = UniqueFd(open(Home().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(home_.valid());
  }
  std::string Home() const { return tmp_.path() + "/home/u1"; }

  // The names listed in the folder the descriptor stands for.
  static std::vector<std::string> Names(int dir) {
    std::vector<std::string> names;
    // A folder that cannot be read gives an empty list, which fails the comparison because the
    // cases that open all expect names.
    for (const DirEntry& e : ReadDirEntries(dir).value_or(std::vector<DirEntry>{})) names.push_back(e.Name);
    return names;
  }

  testsupport::TempDir tmp_;
  UniqueFd home_;
};

TEST_F(BeneathTest, LinksAreFollowedOnlyInsideTheHome) {
  struct Case {
    std::string rel;
    int error;  // 0: opened
    std::vector<std::string> names;
  };
  // The comparison includes the order: names are in byte order, so capitals come before
  // "film.mkv".
  const std::vector<std::string> home = {"Absolute",  "Back",     "Climb", "Loop",
                                         "Neighbour", "Relative", "Store", "film.mkv"};
  const Case cases[] = {
      {"/Store/Season", 0, {"e01.mkv"}},
      {"Store//./Season/", 0, {"e01.mkv"}},
      {"/", 0, home},
      {"/../u2/Videos", ENOENT, {}},  // cleaned to /u2/Videos below the home
      {"/Store/real.mkv", ENOTDIR, {}},
      {"/Missing", ENOENT, {}},
      {"/Absolute/Season", 0, {"e01.mkv"}},
      {"/Relative", 0, {"e01.mkv"}},
      {"/Back", 0, {"Season", "real.mkv"}},
      {"/Neighbour", EXDEV, {}},
      {"/Climb", EXDEV, {}},
      {"/Loop", ELOOP, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    auto dir = OpenFollowingBeneath(home_.get(), Home(), c.rel, O_RDONLY | O_DIRECTORY);
    if (c.error != 0) {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error(), c.error);
      continue;
    }
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(Names(dir->get()), c.names);
  }
}

TEST_F(BeneathTest, ALinkToAFileLeadsToTheFile) {
  // A link to a file is followed to the file, and O_PATH never stops at the link.
  auto file = OpenFollowingBeneath(home_.get(), Home(), "/film.mkv", O_PATH);
  ASSERT_TRUE(file);
  struct stat st {};
  ASSERT_EQ(fstat(file->get(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The four bytes of "real"; a link's own size would be the length of its target path.
  EXPECT_EQ(st.st_size, 4);
}

}  // namespace beneath_test_cc
}  // namespace
}  // namespace util
