#include "medialib/scan/media_library_scanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "catalogue_stub.h"
#include "library_fixture.h"
#include "media/command/operator.h"
#include "mediameta/metacontext/directory_video.h"
#include "medialib/scan/errors.h"
#include "scan_env.h"
#include "support/test_videos.h"
#include "util/json.h"

namespace medialib::scan {
namespace {

namespace fs = std::filesystem;
using media::domain::MediaItem;

class ScannerTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    env_ = &testing::ScanEnv::Get();
    catalogue_ = std::make_shared<testing::StubCatalogue>(pool_);
    catalogue_->op = media::command::NewMediaOperatorWithSettingsStore(
        user_, std::make_shared<media::store::Store>(pool_), nullptr);
    MakeDir("Movies");
    library_ = CreateLibrary("/Movies");
    scanner_ = NewMediaLibraryScanner(library_, catalogue_);
  }

  // A copy of a tiny real video at the home-relative path.
  void Video(const std::string& rel, std::string_view source = "sdr_h264.mp4") const {
    fs::create_directories(fs::path(Home() + "/" + rel).parent_path());
    fs::copy_file(testsupport::TestVideo(source), Home() + "/" + rel);
  }
  // One as long as a film, so that its name is searched for.
  void Film(const std::string& rel) const { Video(rel, "feature.mkv"); }
  util::Result<bool> Scan() { return scanner_->Scan(util::Context::Background()); }
  std::vector<MediaItem> Rows(const std::string& path = "/Movies") {
    auto rows = catalogue_->MediaStore().GetMediaItemsByLibraryPath(user_, path, true);
    EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
    return rows.value_or(std::vector<MediaItem>{});
  }
  static std::multiset<std::string> Types(const std::vector<MediaItem>& items) {
    std::multiset<std::string> types;
    for (const MediaItem& item : items) types.insert(item.ItemType);
    return types;
  }
  std::vector<std::vector<MediaItem>> Batches() {
    std::lock_guard lock(catalogue_->mu);
    return catalogue_->batches;
  }
  MediaItem StoredRow(std::string type, std::string path) {
    std::vector<MediaItem> items(1);
    items[0].UserID = user_;
    items[0].ItemType = std::move(type);
    items[0].Path = std::move(path);
    EXPECT_TRUE(catalogue_->MediaStore().CreateMediaBatch(items));
    return items[0];
  }
  // The behaviour events of this user's libraries.
  std::vector<util::Json> BehaviorEvents() const {
    std::vector<util::Json> events;
    std::ifstream in(env_->BehaviorLog());
    for (std::string line; std::getline(in, line);) {
      util::Json event = util::Json::parse(line, nullptr, false);
      if (event.is_object() && event.value("actorId", "") == user_) events.push_back(event);
    }
    return events;
  }
  std::vector<std::string> Summaries() { return env_->log->With({user_, "媒体库扫描完成"}); }

  testing::ScanEnv* env_ = nullptr;
  std::shared_ptr<testing::StubCatalogue> catalogue_;
  domain::MediaLibrary library_;
  std::unique_ptr<MediaLibraryScanner> scanner_;
};

TEST_F(ScannerTest, NewEpisodeStoresSeriesSeasonAndEpisodeInOneBatch) {
  Video("Movies/Game of Thrones/Season 1/Game.of.Thrones.S01E02.mkv");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_EQ(stats.ScannedFiles, 1);
  EXPECT_EQ(stats.ToAdd, 1);
  EXPECT_EQ(stats.Added, 3);
  EXPECT_TRUE(stats.HasChanges);
  auto batches = Batches();
  ASSERT_EQ(batches.size(), 1u);
  std::vector<std::string> order;
  for (const MediaItem& item : batches[0]) order.push_back(item.ItemType);
  EXPECT_EQ(order, (std::vector<std::string>{"Series", "Season", "Episode"}));

  auto events = BehaviorEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["action"], "create");
  EXPECT_EQ(events[0]["count"], 3);
  EXPECT_EQ(events[0]["resourceId"], std::to_string(library_.ID));
  EXPECT_EQ(events[0]["attributes"]["objectTypes"], (util::Json{{"Episode", 1}, {"Season", 1}, {"Series", 1}}));
  EXPECT_EQ(events[0]["attributes"]["libraryPath"], "/Movies");
  EXPECT_EQ(Summaries().size(), 1u);
}

TEST_F(ScannerTest, PlainVideosOfAFolderGoInOneBatchUnderADirectoryAndAFilmAlone) {
  for (const char* name : {"VID_20240101_101010.mp4", "VID_20240101_111111.mp4", "VID_20240101_121212.mp4"}) {
    Video(std::string("Movies/Clips/") + name);
  }
  Film("Movies/Clips/Fight Club (1999).mkv");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(scanner_->LastScanStats().Added, 4);
  auto batches = Batches();
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(Types(batches[0]), (std::multiset<std::string>{"Movie"}));
  EXPECT_EQ(Types(batches[1]), (std::multiset<std::string>{"Video", "Video", "Video"}));
  auto folder = catalogue_->MediaStore().FindMediaItemByTypeAndPath(user_, "Directory", "/Movies/Clips", false);
  ASSERT_TRUE(folder && *folder);
  for (const MediaItem& row : Rows()) {
    if (row.ItemType == "Video") EXPECT_EQ(row.ParentID, (*folder)->ID) << row.Path;
  }
}

TEST_F(ScannerTest, UnchangedTreeIsACacheHitThatPrintsAndWritesNothing) {
  Film("Movies/Fight Club (1999).mkv");
  ASSERT_TRUE(Scan());
  const size_t summaries = Summaries().size();
  const size_t events = BehaviorEvents().size();
  auto rows = Rows();

  auto again = Scan();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_FALSE(*again);
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_TRUE(stats.CacheHit);
  EXPECT_EQ(stats.ExistingFiles, 0);  // no row was read
  EXPECT_EQ(Batches().size(), 1u);
  EXPECT_EQ(Summaries().size(), summaries);
  EXPECT_EQ(BehaviorEvents().size(), events);
  ASSERT_EQ(Rows().size(), rows.size());
  EXPECT_EQ(Rows()[0].UpdatedAt, rows[0].UpdatedAt);
}

TEST_F(ScannerTest, RenamedAndDeletedFilesInOnePass) {
  Film("Movies/Fight Club (1999).mkv");
  Video("Movies/Other/VID_20240101_101010.mp4");
  ASSERT_TRUE(Scan());
  ASSERT_EQ(Rows().size(), 2u);

  fs::rename(Home() + "/Movies/Fight Club (1999).mkv", Home() + "/Movies/Fight.Club.1999.mkv");
  fs::remove(Home() + "/Movies/Other/VID_20240101_101010.mp4");
  auto changed = Scan();
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_TRUE(*changed);
  ScanStats stats = scanner_->LastScanStats();
  EXPECT_EQ(stats.Added, 1);
  EXPECT_EQ(stats.Deleted, 2);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Path, "/Movies/Fight.Club.1999.mkv");
  auto events = BehaviorEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2]["action"], "delete");
  EXPECT_EQ(events[2]["count"], 2);
  EXPECT_EQ(events[2]["attributes"]["objectTypes"], (util::Json{{"Movie", 1}, {"Video", 1}}));
}

}  // namespace
}  // namespace medialib::scan
