/*
 * Exercises keyed lookup and on-demand creation of services. A test registers a factory under a
 * name and then asks the manager for keys; the first request for a key runs the factory and then
 * OnCreate, while later or simultaneous requests share the outcome. Probe takes an OnCreate
 * callback, so a test can block, fail or slow that step, and a counter tells how often the factory
 * really ran. Every test builds its own manager, and registration has to come before GetService,
 * because a name without a factory is an error.
 */
#include "runtime/servicemanager/service_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace runtime::servicemanager {
namespace {
namespace service_manager_test_cc {

// In user scope the string form is name and user id only, so UserKey("media", "42") is looked up
// elsewhere in these tests as "media:42".
ServiceKey UserKey(const std::string& name, const std::string& uid) { return {name, uid, "", ServiceScope::kUser}; }

// Service whose initialization is supplied by the test. Everything the tests read from it, such as
// name, scope, key and manager, comes from BaseService by way of the config.
class Probe : public BaseService {
 public:
  Probe(const BaseServiceConfig& config, std::function<util::Status()> on_create)
      : BaseService(config), on_create_(std::move(on_create)) {}
  // An empty std::function tests false, so a Probe without a callback succeeds at once; calling
  // the empty function would throw std::bad_function_call.
  util::Status OnCreate() override { return on_create_ ? on_create_() : util::Ok(); }

 private:
  std::function<util::Status()> on_create_;
};

// The counter goes up when the factory runs, before the Probe exists, so it counts creations and
// not GetService calls. The factory keeps only the raw pointer, so the counter must live as long
// as the factory can be called.
ServiceFactory ProbeFactory(std::atomic<int>* made, std::function<util::Status()> on_create = {}) {
  return [made, on_create](const BaseServiceConfig& config) -> util::Result<std::shared_ptr<Service>> {
    ++*made;
    return std::make_shared<Probe>(config, on_create);
  };
}

TEST(ServiceKey, StringAndScopeNames) {
  EXPECT_EQ((ServiceKey{"media", "42", "", ServiceScope::kUser}).String(), "media:42");
  EXPECT_EQ((ServiceKey{"media", "42", "d1", ServiceScope::kUserDevice}).String(), "media:42:d1");
  // Global scope drops the user and device parts even when they are filled in.
  EXPECT_EQ((ServiceKey{"media", "42", "d1", ServiceScope::kGlobal}).String(), "media");
  // A value outside the enumerators falls back to the bare name here, and to "unknown" in
  // ScopeName.
  EXPECT_EQ((ServiceKey{"media", "42", "d1", static_cast<ServiceScope>(7)}).String(), "media");
  EXPECT_EQ(ScopeName(ServiceScope::kUserDevice), "user_device");
  EXPECT_EQ(ScopeName(static_cast<ServiceScope>(7)), "unknown");
}

TEST(ServiceManager, UnknownNameIsServiceNotFound) {
  ServiceManager sm;
  // Asking twice shows that a failed lookup leaves nothing behind: the second call must give the
  // same error and not wait for a creation that never started.
  for (int i = 0; i < 2; ++i) {
    auto got = sm.GetService(UserKey("media", "42"));
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(kErrServiceNotFound));
  }
  // With no services the result itself is false rather than holding an empty list, so a caller has
  // to test it before dereferencing.
  EXPECT_FALSE(sm.GetAllServiceKeys());
}

TEST(ServiceManager, ACreatedServiceKnowsItsKeyAndItsManager) {
  ServiceManager sm;
  std::atomic<int> made{0};
  sm.RegisterFactory("media", ProbeFactory(&made));
  auto got = sm.GetService(UserKey("media", "42"));
  ASSERT_TRUE(got);
  // GetService hands out the base type; the cast proves that the object made by the factory came
  // back.
  auto* probe = dynamic_cast<Probe*>(got->get());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetName(), "media");
  EXPECT_EQ(probe->GetScope(), ServiceScope::kUser);
  EXPECT_EQ(probe->GetKey().String(), "media:42");
  EXPECT_EQ(probe->GetServiceManager(), &sm);
}

TEST(ServiceManager, ConcurrentCallersShareOneCreation) {
  ServiceManager sm;
  std::atomic<int> made{0};
  std::latch release(1);
  sm.RegisterFactory("media", ProbeFactory(&made, [&] {
                       release.wait();
                       return util::Ok();
                     }));
  // One slot per thread, sized before the threads start: each thread writes only its own element,
  // so no lock is needed. The index is captured by value, since the loop variable moves on.
  std::vector<std::shared_ptr<Service>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = *sm.GetService(UserKey("media", "42")); });
  }
  // While OnCreate runs nobody has the service yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Null however the threads were scheduled, because the latch is still closed; the pause only
  // makes it likely that callers are already waiting.
  EXPECT_EQ(sm.GetExistingService("media:42"), nullptr);
  release.count_down();
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  for (const auto& s : got) EXPECT_EQ(s, got[0]);
  EXPECT_EQ(sm.GetExistingService("media:42"), got[0]);
}

TEST(ServiceManager, FailuresAreDroppedSoTheNextCallTriesAgain) {
  ServiceManager sm;
  int calls = 0;
  // Each call takes the next outcome: 1 returns an error, 2 throws, 3 returns an error from
  // OnCreate, 4 throws there, 5 succeeds. Only the factory raises the counter, so OnCreate sees
  // the number of its own attempt.
  sm.RegisterFactory("media", [&](const BaseServiceConfig& config) -> util::Result<std::shared_ptr<Service>> {
    ++calls;
    if (calls == 1) return util::Fail("disk full");
    if (calls == 2) throw std::runtime_error("factory blew up");
    return std::make_shared<Probe>(config, [&]() -> util::Status {
      if (calls == 3) return util::Fail("store down");
      if (calls == 4) throw std::runtime_error("on create blew up");
      return util::Ok();
    });
  });
  // The prefix names the failed phase, and an exception's text is reported in the same form as a
  // returned error.
  const char* want[] = {"failed to create service: disk full", "failed to create service: factory blew up",
                        "failed to initialize service: store down", "failed to initialize service: on create blew up"};
  for (const char* w : want) {
    auto got = sm.GetService(UserKey("media", "42"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), w);
    EXPECT_EQ(sm.GetExistingService("media:42"), nullptr);
  }
  auto ok = sm.GetService(UserKey("media", "42"));
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->GetName(), "media");
  // Four failures and one success; a failed entry kept in the manager would have answered a later
  // call and left the count below 5.
  EXPECT_EQ(calls, 5);
}

TEST(ServiceManager, WaitersReceiveTheCreatorsError) {
  ServiceManager sm;
  std::latch release(1);
  std::atomic<int> made{0};
  sm.RegisterFactory("media", ProbeFactory(&made, [&]() -> util::Status {
                       release.wait();
                       throw std::runtime_error("boom");
                     }));
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < errors.size(); ++i) {
    threads.emplace_back([&, i] {
      auto got = sm.GetService(UserKey("media", "42"));
      errors[i] = got ? "service" : got.error().message();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.count_down();
  for (auto& t : threads) t.join();
  // One run for four callers, so the waiters took over the creator's error. The pause before the
  // release lets them arrive while creation is in progress, as a call made after the failure would
  // start a new one.
  EXPECT_EQ(made.load(), 1);
  for (const auto& e : errors) EXPECT_EQ(e, "failed to initialize service: boom");
}

TEST(ServiceManager, AFactoryMayAskForAnotherKey) {
  ServiceManager sm;
  std::atomic<int> made{0};
  sm.RegisterFactory("media", ProbeFactory(&made));
  sm.RegisterFactory("medialib", [](const BaseServiceConfig& config) -> util::Result<std::shared_ptr<Service>> {
    // This nested call happens while medialib is still being created; a manager holding a
    // non-recursive lock across the factory would deadlock here.
    auto media = config.ServiceManager->GetService(UserKey("media", config.Key.UserID));
    if (!media) return util::FailWrap("get user media manager failed", media.error());
    return std::make_shared<Probe>(config, nullptr);
  });
  ASSERT_TRUE(sm.GetService(UserKey("medialib", "42")));
  ASSERT_TRUE(sm.GetService(UserKey("medialib", "43")));
  ASSERT_TRUE(sm.GetService(UserKey("media", "42")));
  // The nested calls made media for users 42 and 43, and the direct request found media:42 already
  // there, so the count is 2 and not 3.
  EXPECT_EQ(made.load(), 2);
  auto keys = sm.GetAllServiceKeys();
  ASSERT_TRUE(keys);
  std::sort(keys->begin(), keys->end());
  EXPECT_EQ(*keys, (std::vector<std::string>{"media:42", "media:43", "medialib:42", "medialib:43"}));
  util::Json stats = sm.GetStats();
  EXPECT_EQ(util::DumpJson(stats),
            R"({"total_services":4,"global_services":0,"user_services":4,"device_services":0,"max_services":0})");
}

TEST(ServiceManager, LimitOnLiveServices) {
  ServiceManager sm;
  std::atomic<int> made{0};
  sm.RegisterFactory("media", ProbeFactory(&made));
  sm.SetMaxServices(1);
  ASSERT_TRUE(sm.GetService(UserKey("media", "1")));
  // With one live service the limit of 1 is reached, so a new key is refused. Asking for the
  // existing key still works, because nothing has to be created.
  auto refused = sm.GetService(UserKey("media", "2"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kErrMaxServices));
  EXPECT_TRUE(sm.GetService(UserKey("media", "1")));
  EXPECT_EQ(sm.GetStats().MaxServices, 1);
}

TEST(ServiceManager, WarnsAboutASlowCreation) {
  // The argument is the time after which a creation is reported as slow. The 200 ms sleep exceeds
  // the 20 ms by a wide margin, and the creation still succeeds.
  ServiceManager sm(std::chrono::milliseconds(20));
  std::atomic<int> made{0};
  sm.RegisterFactory("media", ProbeFactory(&made, [] {
                       std::this_thread::sleep_for(std::chrono::milliseconds(200));
                       return util::Ok();
                     }));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(sm.GetService(UserKey("media", "42")));
  std::string out = ::testing::internal::GetCapturedStdout();
  // An exact match, so the warning must appear once and nothing else may print to stdout during
  // the creation.
  EXPECT_EQ(out, "=== 警告 ===: 执行时间已超过预设的限制: media:42 服务创建时间过长\n");
}

}  // namespace service_manager_test_cc
}  // namespace
}  // namespace runtime::servicemanager
