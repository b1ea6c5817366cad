#include "media/command/media_file_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media_home_fixture.h"

namespace media::command {
namespace {
namespace media_file_removal_test_cc {

namespace fs = std::filesystem;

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
  fs::create_symlink(home_.Home("u2") + "/x.mkv", home_.Home("u1") + "/link.mkv");
  struct Case {
    std::string path;
    std::string error;  // empty for success
  } cases[] = {
      {"/films/a.mkv", ""},
      {"/films/a.mkv", ""},    // already gone
      {"/nowhere/b.mkv", ""},  // neither folder nor file
      {"/../u2/x.mkv", "media file path is outside user home: /../u2/x.mkv"},
      {"/escape/y.mkv", "media file path is outside user home: /escape/y.mkv"},
      {"/folder.mkv", "media file path is directory: /folder.mkv"},
      {"/", "media file path is directory: /"},
      {"/link.mkv", ""},  // the link goes, its target stays
      {std::string("/films/a.mkv\0/../../u2/x.mkv", 28), "media file path contains a NUL byte"},
  };
  for (const auto& c : cases) {
    auto status = DeleteUserMediaFile("u1", c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << c.path << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.path;
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
  EXPECT_FALSE(home_.Exists("u1", "/films/a.mkv"));
  EXPECT_FALSE(home_.Exists("u1", "/link.mkv"));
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
  ASSERT_TRUE(DeleteUserMediaFile("u3", "/films/c.mkv"));
  EXPECT_FALSE(fs::exists(real / "u3/films/c.mkv"));
}

TEST_F(MediaFileRemovalTest, AnInvalidUserIsRefused) {
  auto status = DeleteUserMediaFile("..", "/x.mkv");
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().message().starts_with("resolve media file path failed")) << status.error().message();
}

}  // namespace media_file_removal_test_cc
}  // namespace
}  // namespace media::command
