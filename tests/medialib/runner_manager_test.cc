/*
 * Checks the manager that keeps one runner per library: which paths a library may take, how scans
 * are triggered for all, when video counts are taken anew, and what passes between a stored record
 * and its runner. The fixture stores libraries in a database and registers their runners
 * separately, so a test can have a library without a runner. Counts are cached in the runner: a
 * stored video shows only after a change event has marked the library that holds its path.
 */
#include "medialib/runtime/runner_manager.h"

#include <gtest/gtest.h>

#include "catalogue_stub.h"
#include "library_fixture.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"

namespace medialib::runner {
namespace {
namespace runner_manager_test_cc {

class RunnerManagerTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    catalogue_ = std::make_shared<testing::StubCatalogue>(pool_);
    manager_ = std::make_unique<RunnerManager>(library_store_, catalogue_);
  }
  void TearDown() override {
    // The manager was given the fixture's store, so it goes before the base class takes that down.
    manager_.reset();
    LibraryTest::TearDown();
  }
  // Makes the folder, the stored library and its runner. Tests that need a library without a
  // runner call CreateLibrary alone.
  domain::MediaLibrary AddLibrary(const std::string& path) {
    MakeDir(path);
    domain::MediaLibrary library = CreateLibrary(path);
    manager_->AddRunner(library);
    return library;
  }
  // Writes straight to the store and sends no change event, so the cached counts stay as they are
  // until a test marks them.
  void InsertVideo(const std::string& path) {
    media::domain::MediaItem item;
    item.UserID = user_;
    item.ItemType = "Video";
    item.Path = path;
    std::vector<media::domain::MediaItem> items{item};
    ASSERT_TRUE(catalogue_->store().CreateMediaBatch(items));
  }
  // Counts anew only if the library is marked, otherwise gives the number from before. A failure
  // is reported and reads as 0.
  uint64_t Count(uint64_t id) {
    auto library = manager_->RefreshVideoCountIfDirty(id);
    EXPECT_TRUE(library) << (library ? "" : library.error().message());
    return library ? library->VideoCount : 0;
  }

  std::shared_ptr<testing::StubCatalogue> catalogue_;
  std::unique_ptr<RunnerManager> manager_;
};

TEST_F(RunnerManagerTest, CreatePathRules) {
  domain::MediaLibrary movies = AddLibrary("/Movies");
  MakeDir("Movies/Action");
  MakeDir("Movies2");
  Touch("clip.mkv");
  struct Case {
    std::string path;
    std::string error;  // "" for success
  };
  // Paths are normalized before they are judged: "/.." is the root, "/Movies/" is the library at
  // /Movies, and "Movies2" becomes /Movies2. The last one also shows that containment goes by
  // whole components, since /Movies2 is not below /Movies.
  const Case cases[] = {
      {"   ", "path is required"},
      {"/", "扫描路径不能是根目录: /"},
      {"/..", "扫描路径不能是根目录: /.."},
      {"/Movies/", "路径已被其他媒体库使用: /Movies (媒体库ID: " + std::to_string(movies.ID) + ")"},
      {"/Movies/Action",
       "路径被其他媒体库包含: /Movies/Action 是 /Movies 的子路径 (媒体库ID: " + std::to_string(movies.ID) + ")"},
      {"/clip.mkv", "scan path is not directory: /clip.mkv: path is not a directory"},
      {"Movies2", ""},
  };
  for (const Case& c : cases) {
    auto checked = manager_->ValidateCreatePathWithMerge(c.path, user_, 0);
    if (c.error.empty()) {
      ASSERT_TRUE(checked) << c.path << ": " << checked.error().message();
      EXPECT_EQ(checked->Path, "/Movies2");
      EXPECT_TRUE(checked->MergeIDs.empty());
    } else {
      ASSERT_FALSE(checked) << c.path;
      EXPECT_EQ(checked.error().message(), c.error);
    }
  }
  auto missing = manager_->ValidateCreatePathWithMerge("/Missing", user_, 0);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(domain::kErrNotExist));
  // With the library's own id given, its path is no conflict with itself, as when a library is
  // edited without moving it. The 0 in the calls above exempts no library.
  EXPECT_TRUE(manager_->ValidateCreatePathWithMerge("/Movies", user_, movies.ID));
}

TEST_F(RunnerManagerTest, NewLibraryAbsorbsTheLibrariesItContainsInIdOrder) {
  // B is created before A, so the order by id differs from the order by path and the expected list
  // can tell the two apart.
  domain::MediaLibrary b = AddLibrary("/Media/B");
  domain::MediaLibrary a = AddLibrary("/Media/A");
  auto merged = manager_->ValidateCreatePathWithMerge("/Media", user_, 0);
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_EQ(merged->MergeIDs, (std::vector<uint64_t>{b.ID, a.ID}));

  // The check without merging refuses the same path and names the contained library with the
  // lowest id.
  auto plain = manager_->ValidatePath("/Media", user_, 0);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message(),
            "路径包含其他媒体库的路径: /Media 包含 /Media/B (媒体库ID: " + std::to_string(b.ID) + ")");
  EXPECT_TRUE(manager_->ValidatePath("/Media/B", user_, b.ID));
}

TEST_F(RunnerManagerTest, TriggerAllNeedsAnEnabledLibraryWithARunner) {
  auto none = manager_->TriggerAllScannableScans(user_);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Is(domain::kErrNoScannableLibraries));
  EXPECT_EQ(none.error().message(), "no scannable libraries found");

  MakeDir("Orphan");
  // Stored but never given to the manager. Triggering all libraries reports it as an error and
  // does not pass over it.
  domain::MediaLibrary orphan = CreateLibrary("/Orphan");
  auto missing = manager_->TriggerAllScannableLanguageRefresh(user_);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(domain::kErrLibraryRunnerNotFound));
  EXPECT_EQ(missing.error().message(), "library runner not found: " + std::to_string(orphan.ID));
  EXPECT_FALSE(manager_->SyncHydratedLibrary(orphan));
}

TEST_F(RunnerManagerTest, ItemChangesMarkTheCountsOfTheLibrariesHoldingThem) {
  domain::MediaLibrary movies = AddLibrary("/Movies");
  domain::MediaLibrary shows = AddLibrary("/Shows");
  // These first reads also clear the marks of the new libraries. Without them the videos stored
  // next would be counted whether or not an event came.
  EXPECT_EQ(Count(movies.ID), 0u);
  EXPECT_EQ(Count(shows.ID), 0u);
  InsertVideo("/Movies/Action/a.mkv");
  InsertVideo("/Shows/b.mkv");

  media::event::MediaItemChangePayload add{"add", {}};
  // Only the first item gets a path, and it marks /Movies, which contains it. The item without a
  // path must mark nothing, or the count of /Shows would already be 1 below.
  add.Data.resize(2);
  add.Data[0].Path = "/Movies/Action/a.mkv";  // the second item has no path
  manager_->MarkVideoCountDirtyForChange(add);
  EXPECT_EQ(Count(movies.ID), 1u);
  EXPECT_EQ(Count(shows.ID), 0u);  // not marked, so not counted again

  // A refresh without items cannot say which libraries changed, so it marks /Shows too, and its
  // stored video is counted at last.
  manager_->MarkVideoCountDirtyForChange({"refresh", {}});
  EXPECT_EQ(Count(shows.ID), 1u);
}

TEST_F(RunnerManagerTest, RemovedRunnerIsGoneAndWritesNothing) {
  domain::MediaLibrary movies = AddLibrary("/Movies");
  ASSERT_NE(manager_->GetRunner(movies.ID), nullptr);
  manager_->RemoveRunner(movies.ID);
  EXPECT_EQ(manager_->GetRunner(movies.ID), nullptr);
  // Taking a runner away leaves the stored status as it was.
  EXPECT_EQ(StoredStatus(movies.ID), "Idle");
  auto count = manager_->RefreshVideoCountIfDirty(movies.ID);
  ASSERT_FALSE(count);
  EXPECT_TRUE(count.error().Is(domain::kErrLibraryRunnerNotFound));
}

TEST_F(RunnerManagerTest, RunnerStateAndDefinitionPassBetweenRecordAndRunner) {
  domain::MediaLibrary movies = AddLibrary("/Movies");
  InsertVideo("/Movies/a.mkv");
  manager_->MarkVideoCountDirtyForChange({"refresh", {}});
  ASSERT_EQ(Count(movies.ID), 1u);

  domain::MediaLibrary record = movies;
  // Both fields are set to values the runner does not hold, so the checks below can tell that its
  // state was copied over them.
  record.VideoCount = 0;
  record.ErrorMessage = "stale";
  ASSERT_TRUE(manager_->ApplyRunnerState(record));
  const domain::MediaLibrary held = manager_->GetRunner(movies.ID)->Library();
  EXPECT_EQ(record.Status, held.Status);
  EXPECT_EQ(record.ErrorMessage, "");
  EXPECT_EQ(record.VideoCount, 1u);
  domain::MediaLibrary unknown = movies;
  unknown.ID = movies.ID + 1000;
  auto refused = manager_->ApplyRunnerState(unknown);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(domain::kErrLibraryRunnerNotFound));

  // Empty fields of the definition leave the runner's own.
  domain::MediaLibrary definition;
  definition.Name = "Films";
  manager_->UpdateRunnerLibrary(movies.ID, definition);
  domain::MediaLibrary renamed = manager_->GetRunner(movies.ID)->Library();
  EXPECT_EQ(renamed.Name, "Films");
  EXPECT_EQ(renamed.Path, "/Movies");
  EXPECT_EQ(renamed.ScanSetting, movies.ScanSetting);
  // The name is cleared again, so the second update shows that "Films" stays in the runner when
  // only path and scan setting are given.
  definition = {};
  definition.Path = "/Films";
  definition.ScanSetting.ScanInterval = 60;
  manager_->UpdateRunnerLibrary(movies.ID, definition);
  renamed = manager_->GetRunner(movies.ID)->Library();
  EXPECT_EQ(renamed.Name, "Films");
  EXPECT_EQ(renamed.Path, "/Films");
  EXPECT_EQ(renamed.ScanSetting.ScanInterval, 60);
  manager_->UpdateRunnerLibrary(unknown.ID, definition);  // no runner: nothing happens
  EXPECT_EQ(manager_->GetRunner(unknown.ID), nullptr);
}

}  // namespace runner_manager_test_cc
}  // namespace
}  // namespace medialib::runner
