// The per-user library service over the real database, catalogue operator
// and service manager: the library events of a merge, and the runners put
// back when a write of a creation or a deletion fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "media/store/store.h"
#include "media/user_media_manager.h"
#include "medialib/domain/errors.h"
#include "medialib/event/subscriber.h"
#include "medialib/library_fixture.h"
#include "medialib/scan_env.h"
#include "medialib/store/library_row.h"
#include "medialib/user_media_library_manager.h"
#include "runtime/teventbus/event_bus.h"
#include "support/test_videos.h"

namespace medialib {
namespace {
namespace library_service_test_cc {

// Runs the library service of one user with the real media service beside it and records each
// library event as a line of text. Tests act through manager_->Operator and then compare Changes()
// with the expected sequence.
class LibraryServiceTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    testing::ScanEnv::Get();
    sm_ = std::make_shared<::runtime::servicemanager::ServiceManager>();
    sm_->RegisterFactory("media", media::UserMediaManagerFactory(pool_));
    sm_->RegisterFactory("medialib", UserMediaLibraryManagerFactory(pool_));
    auto manager = GetUserMediaLibraryManager(*sm_, user_);
    ASSERT_TRUE(manager) << manager.error().message();
    manager_ = *manager;
    // Tests read the changes right after an operation and do not wait, so delivery must be
    // finished when the operation returns; hence no asynchronous handler.
    unsubscribe_ = event::NewMediaLibraryEventSubscriber(user_).SubscribeLibraryChange(
        [this](event::MediaLibraryChangePayloadPtr change) {
          std::lock_guard lock(mu_);
          // One line for each event, the type followed by the paths of all its libraries, as in
          // "delete /Media/B /Media/A".
          std::string line = change->Type;
          for (const auto& library : change->Data) line += " " + library.Path;
          changes_.push_back(line);
        },
        {::runtime::teventbus::Async(false)});
  }
  void TearDown() override {
    // Goes first, because the handler writes to members of this fixture.
    unsubscribe_();
    manager_->OnDestroy();
    // The table is shared with other tests, so an injected trigger must not outlive its own.
    for (const std::string& sql : cleanup_) ASSERT_TRUE(pool_->Exec(sql)) << sql;
    LibraryTest::TearDown();
  }

  // Makes the statement `when` of this user's libraries fail in the database.
  void FailLibraryWrites(const std::string& when) {
    // The hash gives digits only; the user name has hyphens, which an unquoted SQL name cannot
    // contain.
    const std::string fn = "fail_" + std::to_string(std::hash<std::string>{}(user_));
    ASSERT_TRUE(
        pool_->Exec("CREATE FUNCTION " + fn +
                    "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'injected failure'; END $$"));
    // A delete trigger has no NEW row and an insert trigger no OLD one, so the condition picks the
    // row that exists. It limits the failure to this user's libraries and leaves other tests on
    // the same table alone.
    ASSERT_TRUE(pool_->Exec("CREATE TRIGGER " + fn + " BEFORE " + when + " ON media_libraries FOR EACH ROW WHEN (" +
                            (when == "DELETE" ? "OLD" : "NEW") + ".user_id = '" + user_ + "') EXECUTE FUNCTION " + fn +
                            "()"));
    // The trigger goes before the function, which PostgreSQL will not drop while a trigger depends
    // on it.
    cleanup_.push_back("DROP TRIGGER " + fn + " ON media_libraries");
    cleanup_.push_back("DROP FUNCTION " + fn + "()");
  }
  // Returns 0 when the user has no library at exactly this path.
  uint64_t IDOf(const std::string& path) {
    auto libraries = library_store_->GetLibrariesByUserID(user_);
    for (const auto& library : *libraries) {
      if (library.Path == path) return library.ID;
    }
    return 0;
  }
  std::vector<std::string> Changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }

  std::shared_ptr<::runtime::servicemanager::ServiceManager> sm_;
  std::shared_ptr<UserMediaLibraryManager> manager_;
  std::function<void()> unsubscribe_;
  std::vector<std::string> cleanup_;
  std::mutex mu_;
  std::vector<std::string> changes_;
};

TEST_F(LibraryServiceTest, MergePublishesTheMergedLibrariesDeletedThenTheNewOneAdded) {
  MakeDir("Media/B");
  MakeDir("Media/A");
  // B is created before A, so the order in the delete event below is not that of the names.
  ASSERT_TRUE(manager_->Operator->CreateLibrary("b", "/Media/B"));
  ASSERT_TRUE(manager_->Operator->CreateLibrary("a", "/Media/A"));
  // /Media contains both existing libraries, which is what starts the merge.
  ASSERT_TRUE(manager_->Operator->CreateLibrary("", "/Media"));
  // The merged libraries leave in one event that names both, and the new one is announced after
  // it.
  EXPECT_EQ(Changes(),
            (std::vector<std::string>{"add /Media/B", "add /Media/A", "delete /Media/B /Media/A", "add /Media"}));
  auto libraries = manager_->Querier->GetLibraries();
  ASSERT_TRUE(libraries);
  ASSERT_EQ(libraries->size(), 1u);
  // An empty name is replaced by the default, which means "media library".
  EXPECT_EQ((*libraries)[0].Name, "媒体库");
  EXPECT_EQ((*libraries)[0].ScanSetting.ScanInterval, 300);
}

TEST_F(LibraryServiceTest, FailedCreationPutsBackTheRunnersOfTheLibrariesToMerge) {
  MakeDir("Media/A");
  ASSERT_TRUE(manager_->Operator->CreateLibrary("a", "/Media/A"));
  uint64_t a = IDOf("/Media/A");
  // Set after the first library is stored, so the insert of /Media is the one that fails.
  FailLibraryWrites("INSERT");
  auto created = manager_->Operator->CreateLibrary("", "/Media");
  ASSERT_FALSE(created);
  // rfind with position 0 looks at the start of the text alone, which makes this a prefix check.
  EXPECT_EQ(created.error().message().rfind("create library failed: ", 0), 0u) << created.error().message();
  // The same ID shows that the old row was kept, not deleted and stored anew.
  EXPECT_EQ(IDOf("/Media/A"), a);
  EXPECT_TRUE(manager_->Operator->TriggerLibraryScan(a));
  // The failed merge publishes nothing, neither a deletion of /Media/A nor a second addition.
  EXPECT_EQ(Changes(), (std::vector<std::string>{"add /Media/A"}));
}

TEST_F(LibraryServiceTest, FailedDeletionKeepsTheLibraryWithARunner) {
  MakeDir("Movies");
  ASSERT_TRUE(manager_->Operator->CreateLibrary("", "/Movies"));
  uint64_t id = IDOf("/Movies");
  FailLibraryWrites("DELETE");
  auto deleted = manager_->Operator->DeleteLibrary(id);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message().rfind("delete library failed: ", 0), 0u) << deleted.error().message();
  EXPECT_EQ(IDOf("/Movies"), id);
  // The library must still accept a scan after the deletion failed.
  EXPECT_TRUE(manager_->Operator->TriggerLibraryScan(id));
  // No delete event may go out for a library that is still stored.
  EXPECT_EQ(Changes(), (std::vector<std::string>{"add /Movies"}));
}

TEST_F(LibraryServiceTest, ScanRequestsLoadTheRunnerOfALibraryCreatedByAnotherInstance) {
  struct Case {
    const char* folder;
    std::function<util::Status(uint64_t)> scan;
  };
  // Both ways to ask for a scan, by ID and for all libraries; each case has a folder of its own,
  // so the first cannot satisfy the second.
  const Case cases[] = {
      {"One", [&](uint64_t id) { return manager_->Operator->TriggerLibraryScan(id); }},
      {"All", [&](uint64_t) { return manager_->Operator->TriggerAllLibraryScans(); }},
  };
  media::store::Store catalogue(pool_);
  for (const Case& c : cases) {
    const std::string folder = std::string("/") + c.folder;
    MakeDir(c.folder);
    // A real video, as the check below waits until the scan has catalogued it.
    std::filesystem::copy_file(testsupport::TestVideo("sdr_h264.mp4"), Home() + folder + "/a.mp4");
    // Stored behind this service's back, as another instance on the same
    // database stores it: no runner here.
    uint64_t id = CreateLibrary(folder).ID;
    auto scanned = c.scan(id);
    ASSERT_TRUE(scanned) << c.folder << ": " << scanned.error().message();
    bool catalogued = false;
    // The scan runs in the background, so the count is polled, for up to 200 times 50 ms, or 10
    // seconds.
    for (int i = 0; i < 200 && !catalogued; ++i) {
      auto count = catalogue.GetLibraryVideoCountByPath(user_, folder);
      catalogued = count && *count == 1;
      if (!catalogued) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(catalogued) << c.folder << ": the loaded runner passed over the library";
  }
  // With no stored library behind the ID there is nothing to load a runner from, and the request
  // fails.
  auto unknown = manager_->Operator->TriggerLibraryScan(999999999);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().Is(domain::kErrLibraryRunnerNotFound)) << unknown.error().message();
}

TEST_F(LibraryServiceTest, CleanUpRemovesLiveFileRowsOutsideEveryLibraryOnly) {
  // Stored without a runner, so that no pass reconciles the rows with the disk meanwhile.
  CreateLibrary("/Movies");
  media::store::Store catalogue(pool_);
  auto row = [&](const char* type, const char* path) {
    media::domain::MediaItem item;
    item.UserID = user_;
    item.ItemType = type;
    item.Title = path;
    item.Path = path;
    return item;
  };
  // One row lies in the library and three outside. /Moviesque begins with the text /Movies but is
  // another folder, so a plain prefix comparison would wrongly keep its row.
  std::vector<media::domain::MediaItem> items{row("Movie", "/Movies/in.mkv"), row("Movie", "/Other/out.mkv"),
                                              row("Video", "/Moviesque/out.mp4"), row("Episode", "/Old/e.mkv")};
  ASSERT_TRUE(catalogue.CreateMediaBatch(items));
  auto removed = manager_->Operator->CleanMediaOutsideLibraries();
  ASSERT_TRUE(removed) << removed.error().message();
  // The clean-up that the service's creation started on a thread of its
  // own may have come first: the two never overlap, and each logs what it
  // removed.
  int64_t logged = 0;
  const std::string count_line = "删除媒体数: ";
  // Finds the completed clean-ups of this user in the log; the number stands right after the
  // marker, where stoll reads it.
  for (const std::string& m : testing::ScanEnv::Get().log->With({user_, "清理媒体库外媒体完成", count_line})) {
    logged += std::stoll(m.substr(m.find(count_line) + count_line.size()));
  }
  // The three outside rows may be split between the two clean-ups, so the sum is exact while the
  // result of this call can be anything up to 3.
  EXPECT_EQ(logged, 3);
  EXPECT_LE(*removed, 3);
  auto left = catalogue.ListFileBackedMediaItems(user_);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].Path, "/Movies/in.mkv");
  // Nothing left outside: nothing removed, files untouched.
  EXPECT_EQ(manager_->Operator->CleanMediaOutsideLibraries().value_or(-1), 0);
}

// True once a session of this database waits for an advisory lock.
bool ASessionWaitsForALock(db::Pool& pool) {
  // Polls for up to 400 times 25 ms, or 10 seconds; a failed query counts as not waiting yet.
  for (int i = 0; i < 400; ++i) {
    auto rows = pool.Exec(
        "SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' "
        "AND wait_event = 'advisory'");
    if (rows && !rows->empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST_F(LibraryServiceTest, CleanUpWaitsForALibraryBeingCreatedElsewhereAndKeepsItsRows) {
  // Another instance is creating a library: it holds the user's library set.
  auto creating = library_store_->LockLibrarySet(user_);
  ASSERT_TRUE(creating && *creating);
  std::optional<util::Result<int64_t>> removed;
  // On a thread of its own, because the call blocks until this test gives up the lock.
  std::thread cleanup([&] { removed = manager_->Operator->CleanMediaOutsideLibraries(); });
  // An expectation and not an assertion: returning here would destroy a thread not yet joined,
  // which ends the whole program.
  EXPECT_TRUE(ASessionWaitsForALock(*pool_)) << "the clean-up did not wait";
  // Its library, past the lock it holds, and the first rows of its scan.
  domain::MediaLibrary library;
  library.UserID = user_;
  library.Name = "new";
  library.Path = "/New";
  // Writes the row directly, since the store's CreateLibrary waits for the lock this test holds
  // and would block here for good.
  EXPECT_TRUE(store::InsertLibrary(*pool_, library));
  media::store::Store catalogue(pool_);
  std::vector<media::domain::MediaItem> items(2);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].UserID = user_;
    items[i].ItemType = "Movie";
    // One row inside the new library and one outside any, so the test sees both that the clean-up
    // ran and that it spared the library.
    items[i].Path = i == 0 ? "/New/in.mkv" : "/Gone/out.mkv";
    items[i].Title = items[i].Path;
  }
  EXPECT_TRUE(catalogue.CreateMediaBatch(items));
  // Releases the lock after library and rows are stored; without this the join below would not
  // return.
  creating->reset();
  cleanup.join();
  ASSERT_TRUE(removed && *removed) << (removed ? removed->error().message() : "");
  auto left = catalogue.ListFileBackedMediaItems(user_);
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  // The row survives only if the clean-up reads the libraries after it gets the lock: a list read
  // earlier would lack /New.
  EXPECT_EQ((*left)[0].Path, "/New/in.mkv");
}

TEST_F(LibraryServiceTest, CreatingALibraryWaitsWhileTheLibrarySetIsHeld) {
  auto held = library_store_->LockLibrarySet(user_);
  ASSERT_TRUE(held && *held);
  // Written by the other thread and read here while that thread still runs, hence atomic.
  std::atomic<bool> created{false};
  std::thread create([&] {
    CreateLibrary("/Movies");
    created = true;
  });
  EXPECT_TRUE(ASessionWaitsForALock(*pool_));
  // Checked after a session is seen waiting and before the lock is released, so the creation
  // cannot have finished.
  EXPECT_FALSE(created);
  held->reset();
  create.join();
  EXPECT_TRUE(created);
  EXPECT_NE(IDOf("/Movies"), 0u);
}

TEST_F(LibraryServiceTest, RefreshStatusPayloadChangesOnlyIdlePayloadsOfLibrariesWithRunners) {
  MakeDir("Movies");
  ASSERT_TRUE(manager_->Operator->CreateLibrary("films", "/Movies"));
  uint64_t id = IDOf("/Movies");
  struct Case {
    uint64_t library;
    std::string status;
    bool filled;
  };
  // Each of the first four cases breaks one condition, the status or the known library; the last
  // meets both and is the one that gets filled.
  const Case cases[] = {{id, "Running", false},
                        {id, "Error", false},
                        {id, "Stopped", false},
                        {999999, "Idle", false},
                        {id, "Idle", true}};
  for (const Case& c : cases) {
    // Starts without a library, so a value found afterwards was put there by the refresh.
    event::MediaLibraryStatusChangePayload payload{c.library, c.status, std::nullopt};
    manager_->RefreshStatusPayload(payload);
    EXPECT_EQ(payload.Library.has_value(), c.filled) << c.library << " " << c.status;
    if (c.filled) {
      EXPECT_EQ(payload.Library->Name, "films");
    }
  }
}

}  // namespace library_service_test_cc
}  // namespace
}  // namespace medialib
