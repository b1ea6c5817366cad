/*
 * Checks how a user's media manager is obtained from the service manager and what it connects.
 * GetUserMediaManager looks the service up by the user's key, and the "media" factory builds it on
 * the first lookup; the fixture wraps that factory to count its runs. The tests cover sharing
 * between threads, the store common to manager, operator and querier, the life of a match task up
 * to shutdown, and the errors of a failed lookup.
 */
#include "media/user_media_manager.h"

#include <stdlib.h>

#include <atomic>
#include <thread>

#include "catalogue_fixture.h"
#include "media/domain/media_item_type.h"
#include "media/domain/service_key.h"
#include "media/store/errors.h"
#include "mediameta/provider.h"
#include "runtime/servicemanager/service_manager.h"
#include "support/temp_dir.h"
#include "util/config.h"

namespace media {
namespace {
namespace user_media_manager_test_cc {

using runtime::servicemanager::BaseService;
using runtime::servicemanager::BaseServiceConfig;
using runtime::servicemanager::Service;
using runtime::servicemanager::ServiceManager;

// The process-wide metadata provider on a key of its own; no test here
// reaches TMDB.
void InitMetadataProvider() {
  // Static, so the directory lasts as long as the process-wide provider that is pointed at it.
  static testsupport::TempDir cache;
  // The initializer of a static local runs once per process, even though each test's SetUp calls
  // this function. Later calls just check the stored result, so a failed first setup fails every
  // test that follows.
  static bool done = [] {
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", cache.path().c_str(), 1);
    util::Config config = util::GetDefaultConfig();
    config.TMDB.APIKey = "manager-test-key";
    config.TMDB.BaseURL = "http://127.0.0.1:9/3";
    return mediameta::Init(config).has_value();
  }();
  ASSERT_TRUE(done);
}

class UserMediaManagerTest : public testing::CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    InitMetadataProvider();
    // This has to be registered before the first lookup. It counts the run, then hands over to the
    // real factory on the test's pool. The counter is atomic because lookups come from several
    // threads.
    sm_.RegisterFactory("media", [this](const BaseServiceConfig& config) {
      ++factory_runs_;
      return UserMediaManagerFactory(pool_)(config);
    });
  }

  ServiceManager sm_;
  std::atomic<int> factory_runs_{0};
};

TEST_F(UserMediaManagerTest, ConcurrentLookupsOfANewUserShareOneManager) {
  constexpr int kCallers = 8;
  // Each thread writes to its own slot, so no lock is needed, and the slots are read after the
  // joins. A failed lookup leaves its slot null, which the checks below then catch.
  std::vector<std::shared_ptr<UserMediaManager>> got(kCallers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      auto manager = GetUserMediaManager(sm_, user_);
      if (manager) got[i] = *manager;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(got[0]);
  for (const auto& m : got) EXPECT_EQ(m, got[0]);
  EXPECT_EQ(factory_runs_.load(), 1);
  EXPECT_EQ(got[0]->GetName(), "media");
  EXPECT_EQ(got[0]->GetKey().String(), "media:" + user_);
}

TEST_F(UserMediaManagerTest, ManagerAndOperatorShareOneStore) {
  ASSERT_OK_AND_ASSIGN(auto manager, GetUserMediaManager(sm_, user_));
  ASSERT_TRUE(manager->OperatorService());
  EXPECT_EQ(manager->Store(), manager->OperatorService()->Store);
  ASSERT_TRUE(manager->QuerierService());
  EXPECT_EQ(manager->Store(), manager->QuerierService()->Store);
  EXPECT_EQ(manager->QuerierService()->UserID, user_);
  EXPECT_EQ(manager->OperatorService()->UserID, user_);
  EXPECT_EQ(manager->UserIDValue(), user_);
}

TEST_F(UserMediaManagerTest, MatchTasksRunThroughTheOperatorUntilDestroyed) {
  ASSERT_OK_AND_ASSIGN(auto manager, GetUserMediaManager(sm_, user_));
  // The file does not exist, so the rescrape is accepted and then fails while it runs.
  domain::MediaItem video = Insert(Item(domain::kMediaItemTypeVideo, "gone", "/no/such/file.mkv"));
  // Subscribing before the task is queued means that none of its events can be missed.
  auto sub = manager->SubscribeMatchTaskStatus();
  ASSERT_OK_AND_ASSIGN(auto submitted, manager->EnqueueRescrapeMedia(video.ID));
  EXPECT_EQ(submitted.TaskID, "match-1");
  std::optional<domain::MediaMatchTaskStatusEvent> last;
  // Waits up to 20 seconds for each event and stops at the first one with a finish time. If the
  // events end early, last holds an unfinished state and the status check fails.
  while (auto event = sub.Events->PopFor(std::chrono::seconds(20))) {
    last = event;
    if (event->FinishedAt != "") break;
  }
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Status, "failed") << "the operator's error ends the task";
  EXPECT_NE(last->ErrorMessage, "");

  // An id without a row is refused when the task is queued, unlike the missing file above, which
  // fails later as a task.
  auto missing = manager->EnqueueManualScrapeMovie(video.ID + 1000000, "603");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(store::kErrRecordNotFound));
  // Destroying the manager closes the subscriber's event queue and makes later requests fail with
  // an error instead of waiting in a queue that no longer runs.
  ASSERT_OK(manager->OnDestroy());
  EXPECT_TRUE(sub.Events->closed());
  auto stopped = manager->EnqueueRescrapeMedia(video.ID);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "match task queue stopped");
}

TEST_F(UserMediaManagerTest, ServiceOfAnotherTypeIsAMismatchAndStaysInPlace) {
  // Takes the place of the fixture's factory under the same name, so the lookup creates a service
  // that is not a media manager.
  sm_.RegisterFactory("media", [](const BaseServiceConfig& config) -> util::Result<std::shared_ptr<Service>> {
    return std::make_shared<BaseService>(config);
  });
  auto manager = GetUserMediaManager(sm_, user_);
  ASSERT_FALSE(manager);
  EXPECT_TRUE(manager.error().Is(kErrServiceTypeMismatch));
  EXPECT_EQ(manager.error().message(), "service type mismatch");
  // The failed lookup neither removes nor replaces the service, so it can still be found under the
  // user's key.
  auto stored = sm_.GetExistingService(domain::GetServiceKey(user_).String());
  ASSERT_TRUE(stored);
  EXPECT_FALSE(std::dynamic_pointer_cast<UserMediaManager>(stored));
}

TEST_F(UserMediaManagerTest, ServiceManagerErrorsPassThrough) {
  // A service manager without any factory cannot create the service, and its own error reaches the
  // caller unchanged.
  ServiceManager empty;
  auto manager = GetUserMediaManager(empty, user_);
  ASSERT_FALSE(manager);
  EXPECT_TRUE(manager.error().Is(runtime::servicemanager::kErrServiceNotFound));
}

// The manager is built directly, with no service manager and a null pool, because just the key is
// read. An empty user id comes back empty instead of becoming an error or a default.
TEST(UserMediaManagerKey, UserIDValueIsTheKeysUserIdAsItStands) {
  InitMetadataProvider();
  BaseServiceConfig config{.Key = domain::GetServiceKey(""), .ServiceManager = nullptr};
  auto manager = NewUserMediaManager(config, nullptr);
  EXPECT_EQ(manager->UserIDValue(), "");
}

}  // namespace user_media_manager_test_cc
}  // namespace
}  // namespace media
