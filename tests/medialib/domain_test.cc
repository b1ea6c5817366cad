/*
 * Checks the rules that library paths, errors and records keep before a scan relies on them. Paths
 * are first brought to one absolute form, which validation and the comparison of two libraries
 * build on, and are then checked against real folders in a user's home. The errors are tested by
 * identity as well as by text, because callers tell them apart through wrapping. The last tests
 * fix the JSON form of a library and the key that names its service.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "home_fixture.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/domain/library_path.h"
#include "medialib/domain/media_library.h"
#include "medialib/domain/service_key.h"
#include "settings/command/library_refresh.h"
#include "util/userpath.h"

namespace medialib::domain {
namespace {
namespace domain_test_cc {

TEST(LibraryPath, NormalizeScanPath) {
  // Blank input stays empty instead of becoming "/", which lets validation tell a missing path
  // from the root. Anything else is anchored at "/", and ".." cannot climb above it: "../../etc"
  // ends as "/etc".
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"Movies", "/Movies"},
      {"  /Movies/  ", "/Movies"},
      {"/a//b/./c/", "/a/b/c"},
      {"/a/../b", "/b"},
      {"/../..", "/"},
      {".", "/"},
      {"../../etc", "/etc"},
      {"/", "/"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeScanPath(in), want) << "'" << in << "'";
}

TEST(LibraryPath, NormalizeAndValidatePath) {
  auto blank = NormalizeAndValidatePath("   ");
  ASSERT_FALSE(blank);
  EXPECT_TRUE(blank.error().Is(kErrPathRequired));
  EXPECT_EQ(blank.error().message(), "path is required");
  EXPECT_EQ(NormalizeAndValidatePath("/").value(), "/");
  EXPECT_EQ(NormalizeAndValidatePath(" Movies/ ").value(), "/Movies");
}

TEST(LibraryPath, GetPathConflictType) {
  struct Case {
    const char* a;
    const char* b;
    PathConflictType want;
  };
  const Case cases[] = {
      {"/Movies", "/Movies/", PathConflictType::kPathConflictSame},
      {"Movies", "/Movies", PathConflictType::kPathConflictSame},
      {"/Movies/Action", "/Movies", PathConflictType::kPathConflictInside},
      {"/Movies", "/Movies/Action", PathConflictType::kPathConflictContains},
      {"/Movies", "/Movies2", PathConflictType::kPathConflictNone},
      {"/movies", "/Movies", PathConflictType::kPathConflictNone},
      {"/Movies/x/../Action", "/Movies", PathConflictType::kPathConflictInside},
  };
  // The answer is given from the side of the first path: inside means that a lies below b. Both
  // are normalized first, so "/Movies/x/../Action" is inside "/Movies". Whole segments are
  // compared, with case, so "/Movies2" is not below "/Movies".
  for (const Case& c : cases) EXPECT_EQ(GetPathConflictType(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(LibraryErrors, NoScannableLibrariesIsTheIdentityTheSettingsChangeIgnores) {
  // The domain's error is wrapped and then looked for under the name the settings package uses.
  // The two constants must stay one identity, or a settings change would stop recognising the
  // case.
  util::Error wrapped = util::Error::Wrap("trigger", util::Error(kErrNoScannableLibraries));
  EXPECT_TRUE(wrapped.Is(settings::command::kErrNoScannableLibraries));
  EXPECT_EQ(util::Error(kErrLibraryRunnerNotFound).message(), "library runner not found");
  EXPECT_EQ(util::Error(kErrLibraryPathUpdateNotSupported).message(), "library path update is not supported");
}

class ValidatePathExistsTest : public testing::HomeTest {};

TEST_F(ValidatePathExistsTest, FolderFileMissingAndLinks) {
  MakeDir("Movies/Action");
  Touch("Movies/a.mkv");
  // One link stays within the home and is accepted like a folder; the other, made below, points
  // outside it.
  std::filesystem::create_directory_symlink(Home() + "/Movies/Action", Home() + "/Linked");
  std::filesystem::create_directories(tmp_.path() + "/outside");
  std::filesystem::create_directory_symlink(tmp_.path() + "/outside", Home() + "/Escape");

  EXPECT_TRUE(ValidatePathExists("u1", "/Movies"));
  EXPECT_TRUE(ValidatePathExists("u1", "/Linked"));

  auto file = ValidatePathExists("u1", "/Movies/a.mkv");
  ASSERT_FALSE(file);
  // The message names the path as the user knows it, without the home's place on disk, and the
  // cause keeps its identity through the wrapping.
  EXPECT_EQ(file.error().message(), "scan path is not directory: /Movies/a.mkv: path is not a directory");
  EXPECT_TRUE(file.error().Is(kErrPathNotDirectory));

  auto missing = ValidatePathExists("u1", "/Missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("scan path unavailable: /Missing: stat "))
      << missing.error().message();
  EXPECT_TRUE(missing.error().Is(kErrNotExist));

  // A link that leaves the home is refused although its target is a folder.
  auto escape = ValidatePathExists("u1", "/Escape");
  ASSERT_FALSE(escape);
  EXPECT_TRUE(escape.error().Is(util::kErrOutsideHome));
  EXPECT_TRUE(escape.error().message().starts_with("scan path unavailable: /Escape: "));

  // The user ID is checked too: one with ".." in it would lead to the home of another user, and is
  // refused as an ID, not as a path.
  auto other_user = ValidatePathExists("u1/../u2", "/Movies");
  ASSERT_FALSE(other_user);
  EXPECT_TRUE(other_user.error().Is(util::kErrInvalidUserID));
}

TEST(LibraryRecord, JsonLeavesOutScanSettingAndEmptyPath) {
  MediaLibrary library;
  library.ID = 7;
  library.UserID = "u1";
  library.Name = "媒体库";
  library.Status = std::string(kMediaLibraryStatusIdle);
  // Set to a value so that the missing key below shows that the setting is left out on purpose and
  // not for being empty.
  library.ScanSetting.ScanInterval = 300;
  util::Json j = library;
  EXPECT_FALSE(j.contains("scanSetting"));
  EXPECT_FALSE(j.contains("scan_setting"));
  EXPECT_FALSE(j.contains("path"));
  EXPECT_TRUE(j["lastChangeTime"].is_null());
  EXPECT_EQ(j["videoCount"], 0);
  EXPECT_EQ(j["errorMessage"], "");
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  // The keys are compared in order, and this order is not alphabetical, so the JSON has to keep
  // the order in which fields are written. The path is absent while empty, whereas an unset time
  // is written as null.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createdAt", "updatedAt", "userId", "name", "status", "disabled",
                                            "lastChangeTime", "videoCount", "errorMessage"}));

  library.Path = "/Movies";
  library.LastChangeTime = util::ParseRFC3339("2026-01-02T03:04:05Z");
  j = library;
  EXPECT_EQ(j["path"], "/Movies");
  EXPECT_TRUE(j["lastChangeTime"].is_string());
  // Parsed back and compared as a time, so the test does not depend on how the zone or fractions
  // are written.
  EXPECT_EQ(util::ParseRFC3339(j["lastChangeTime"].get<std::string>()), library.LastChangeTime);
}

TEST(LibraryRecord, ServiceKey) { EXPECT_EQ(GetServiceKey("u1").String(), "medialib:u1"); }

}  // namespace domain_test_cc
}  // namespace
}  // namespace medialib::domain
