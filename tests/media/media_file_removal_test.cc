#include "media/command/media_file_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "media_home_fixture.h"
#include "util/timefmt.h"

namespace media::command {
namespace {
namespace media_file_removal_test_cc {

namespace fs = std::filesystem;

// A row of the file now at the catalogue path, as a scan would record it; a
// row without facts when nothing is there.
domain::MediaItem RowOf(const testing::MediaHome& home, const std::string& user, const std::string& path) {
  domain::MediaItem row;
  row.Path = path;
  struct stat st {};
  if (::stat((home.Home(user) + path).c_str(), &st) == 0) {
    row.FileSize = st.st_size;
    row.FileModTime = domain::RecordedFileTime(util::TimeFromTimespec(st.st_mtim));
    row.FileDevice = static_cast<int64_t>(st.st_dev);
    row.FileInode = static_cast<int64_t>(st.st_ino);
  }
  return row;
}

class MediaFileRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.Touch("u1", "/films/a.mkv");
    home_.Touch("u2", "/x.mkv");
    home_.Touch("u2", "/secret/y.mkv");
    fs::create_directories(home_.Home("u1") + "/folder.mkv");
  }
  testing::MediaHome home_;
};

TEST_F(MediaFileRemovalTest, RemovesOnlyPlainFilesInsideTheHome) {
  fs::create_symlink(home_.Home("u2") + "/secret", home_.Home("u1") + "/escape");
  home_.Touch("u1", "/films/target.mkv");
  fs::create_symlink(home_.Home("u1") + "/films/target.mkv", home_.Home("u1") + "/link.mkv");
  fs::create_symlink(home_.Home("u2") + "/x.mkv", home_.Home("u1") + "/out.mkv");
  const domain::MediaItem film = RowOf(home_, "u1", "/films/a.mkv");
  domain::MediaItem out = RowOf(home_, "u2", "/x.mkv");
  out.Path = "/out.mkv";
  struct Case {
    domain::MediaItem row;
    std::string error;  // empty for success
    FileRemoval removal = FileRemoval::kAbsent;
  } cases[] = {
      {film, "", FileRemoval::kRemoved},
      {film, ""},                                  // already gone
      {RowOf(home_, "u1", "/nowhere/b.mkv"), ""},  // neither folder nor file
      {RowOf(home_, "u1", "/../u2/x.mkv"), "media file path is outside user home: /../u2/x.mkv"},
      {RowOf(home_, "u1", "/escape/y.mkv"), "media file path is outside user home: /escape/y.mkv"},
      {RowOf(home_, "u1", "/folder.mkv"), "media file path is directory: /folder.mkv"},
      {RowOf(home_, "u1", "/"), "media file path is directory: /"},
      // The link goes, its target stays.
      {RowOf(home_, "u1", "/link.mkv"), "", FileRemoval::kRemoved},
      // A link out of the home was never a row's file.
      {out, "", FileRemoval::kNotTheRows},
      {RowOf(home_, "u1", std::string("/films/a.mkv\0/../../u2/x.mkv", 28)), "media file path contains a NUL byte"},
  };
  for (const auto& c : cases) {
    auto status = DeleteUserMediaFile("u1", c.row);
    const std::string& path = c.row.Path;
    if (c.error.empty()) {
      ASSERT_TRUE(status) << path << ": " << status.error().message();
      EXPECT_EQ(*status, c.removal) << path;
    } else {
      ASSERT_FALSE(status) << path;
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
  EXPECT_FALSE(home_.Exists("u1", "/films/a.mkv"));
  EXPECT_FALSE(home_.Exists("u1", "/link.mkv"));
  EXPECT_TRUE(home_.Exists("u1", "/films/target.mkv"));
  EXPECT_TRUE(home_.Exists("u1", "/out.mkv"));
  EXPECT_TRUE(home_.Exists("u1", "/folder.mkv"));
  EXPECT_TRUE(home_.Exists("u2", "/x.mkv"));
  EXPECT_TRUE(home_.Exists("u2", "/secret/y.mkv"));
}

TEST_F(MediaFileRemovalTest, AHomeReachedThroughALinkStillCounts) {
  // The home root itself may be a link (a mounted volume); only escapes matter.
  fs::path real = home_.Root() + "-real";
  fs::create_directories(real / "u3/films");
  std::ofstream(real / "u3/films/c.mkv") << "x";
  fs::create_symlink(real / "u3", home_.Home("u3"));
  auto removed = DeleteUserMediaFile("u3", RowOf(home_, "u3", "/films/c.mkv"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, FileRemoval::kRemoved);
  EXPECT_FALSE(fs::exists(real / "u3/films/c.mkv"));
}

TEST_F(MediaFileRemovalTest, AnInvalidUserIsRefused) {
  auto status = DeleteUserMediaFile("..", RowOf(home_, "..", "/x.mkv"));
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().message().starts_with("resolve media file path failed")) << status.error().message();
}

// Another file at the row's path (another disk mounted there, a copy put
// in the file's place) is left; the row's own file goes whatever facts the
// row does not record.
TEST_F(MediaFileRemovalTest, AFileThatIsNotTheRowsIsLeft) {
  using Change = void (*)(domain::MediaItem&);
  struct Case {
    const char* name;
    Change change;
    FileRemoval removal;
  } cases[] = {
      {"its own file", [](domain::MediaItem&) {}, FileRemoval::kRemoved},
      {"another size", [](domain::MediaItem& row) { row.FileSize += 1; }, FileRemoval::kNotTheRows},
      {"another time", [](domain::MediaItem& row) { *row.FileModTime += std::chrono::seconds(1); },
       FileRemoval::kNotTheRows},
      {"another inode", [](domain::MediaItem& row) { row.FileInode += 1; }, FileRemoval::kNotTheRows},
      {"another device", [](domain::MediaItem& row) { row.FileDevice += 1; }, FileRemoval::kNotTheRows},
      {"a row without time, device and inode",
       [](domain::MediaItem& row) {
         row.FileModTime.reset();
         row.FileDevice = 0;
         row.FileInode = 0;
       },
       FileRemoval::kRemoved},
      {"a row without time whose size differs",
       [](domain::MediaItem& row) {
         row.FileModTime.reset();
         row.FileSize += 1;
       },
       FileRemoval::kNotTheRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home_.Touch("u1", "/films/b.mkv", "film");
    domain::MediaItem row = RowOf(home_, "u1", "/films/b.mkv");
    c.change(row);
    auto removed = DeleteUserMediaFile("u1", row);
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_EQ(*removed, c.removal);
    EXPECT_EQ(home_.Exists("u1", "/films/b.mkv"), c.removal == FileRemoval::kNotTheRows);
  }
}

// The same name, size and time: only the inode tells a copy put in the
// file's place from the file.
TEST_F(MediaFileRemovalTest, ACopyInTheFilesPlaceIsLeft) {
  const std::string full = home_.Touch("u1", "/films/b.mkv", "film");
  const domain::MediaItem row = RowOf(home_, "u1", "/films/b.mkv");
  const auto time = fs::last_write_time(full);
  fs::copy_file(full, full + ".copy");
  fs::rename(full + ".copy", full);
  fs::last_write_time(full, time);
  auto removed = DeleteUserMediaFile("u1", row);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, FileRemoval::kNotTheRows);
  EXPECT_TRUE(home_.Exists("u1", "/films/b.mkv"));
}

}  // namespace media_file_removal_test_cc
}  // namespace
}  // namespace media::command
