/*
 * Checks how ServiceManager ends services, one at a time with DestroyService or all together with
 * Close. Fleet registers a factory whose services subscribe to the process-wide service bus on
 * creation and unsubscribe when they end, so publishing an event shows whether a service is still
 * listening. Replaceable hooks make creation or destruction block, fail or throw. The tests cover
 * repeated and concurrent destruction, destruction during creation, and what the manager still
 * holds after a failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include "logging/capture.h"
#include "logging/main_logger.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/servicemanager/service_manager.h"
#include "runtime/teventbus/handler.h"

namespace runtime::servicemanager {
namespace {
namespace service_destroy_test_cc {

using namespace std::chrono_literals;

struct Change {};
using ChangePtr = std::shared_ptr<Change>;
using Hook = std::function<util::Status(const std::string& key)>;

ServiceKey UserKey(const std::string& uid) { return {"media", uid, "", ServiceScope::kUser}; }

// Counts what happens to the "media" services of one manager. Each service
// listens to its own key on the service bus, as the library manager does,
// until OnDestroy succeeds or the service is dropped.
struct Fleet {
  ServiceManager sm;
  std::atomic<int> made{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> heard{0};
  Hook on_create = [](const std::string&) { return util::Ok(); };
  Hook on_destroy = [](const std::string&) { return util::Ok(); };

  class Listening : public BaseService {
   public:
    Listening(const BaseServiceConfig& config, Fleet* fleet) : BaseService(config), fleet_(fleet) {}
    // The handler keeps a raw pointer to the fleet and the bus lives on, so the subscription must
    // not outlast the service. This also ends it for a service dropped after a failed OnDestroy.
    ~Listening() override { unsubscribe_(); }
    util::Status OnCreate() override {
      teventbus::Listener<ChangePtr> listener(
          "MediaItem.Change",
          teventbus::CreateHandler<ChangePtr>("MediaItem.Change", [fleet = fleet_](ChangePtr) { ++fleet->heard; }));
      // Subscribes before the hook runs, so a service whose creation is held up by the hook is
      // already listening.
      unsubscribe_ =
          servicebus::ServiceEventBus::GetInstance().Subscribe(GetKey(), listener, {teventbus::Async(false)});
      return fleet_->on_create(GetKey().String());
    }
    util::Status OnDestroy() override {
      // Counted before the hook, so attempts that fail or throw are included.
      ++fleet_->destroyed;
      util::Status status = fleet_->on_destroy(GetKey().String());
      // On failure the subscription stays, because the service is expected to go on working. An
      // exception from the hook skips this line with the same effect.
      if (status) unsubscribe_();
      return status;
    }

   private:
    Fleet* fleet_;
    // Starts as a function that does nothing, since the destructor calls it even if OnCreate did
    // not run, and calling an empty std::function throws.
    std::function<void()> unsubscribe_ = [] {};
  };

  Fleet() {
    sm.RegisterFactory("media", [this](const BaseServiceConfig& config) -> util::Result<std::shared_ptr<Service>> {
      ++made;
      return std::make_shared<Listening>(config, this);
    });
  }

  // The number of listeners that heard one event published under the key.
  int Publish(const std::string& uid) {
    const int before = heard.load();
    auto event = teventbus::CreateEvent("MediaItem.Change", std::make_shared<Change>());
    servicebus::ServiceEventBus::GetInstance().Publish(UserKey(uid), *event);
    // The difference is exact because the listeners are synchronous: they have all counted by the
    // time Publish returns. It assumes that no other thread publishes to this fleet meanwhile.
    return heard.load() - before;
  }
};

std::vector<std::string> DestroyFrames(logging::CaptureHook& capture) {
  std::vector<std::string> frames;
  for (const auto& r : capture.records()) {
    // Both the start and the completion message contain this text.
    if (r.message.find("服务销毁") != std::string::npos) frames.push_back(r.message);
  }
  return frames;
}

TEST(ServiceDestroy, EndsTheServiceAndItsSubscriptionsAndTheKeyIsCreatableAgain) {
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  Fleet fleet;
  auto first = fleet.sm.GetService(UserKey("d1"));
  ASSERT_TRUE(first);
  EXPECT_EQ(fleet.Publish("d1"), 1);

  ASSERT_TRUE(fleet.sm.DestroyService(UserKey("d1")));
  EXPECT_EQ(fleet.destroyed.load(), 1);
  EXPECT_EQ(fleet.sm.GetExistingService("media:d1"), nullptr);
  // With no service left the call yields no value rather than an empty list.
  EXPECT_FALSE(fleet.sm.GetAllServiceKeys());
  // The test still holds the first service, so its destructor has not run: the silence comes from
  // OnDestroy.
  EXPECT_EQ(fleet.Publish("d1"), 0);
  auto frames = DestroyFrames(*capture);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], "\n------------\n事件: 服务销毁开始\n服务标识: media:d1\n------------");
  // Only the beginning is compared, because the elapsed time differs from run to run.
  EXPECT_TRUE(frames[1].starts_with("\n------------\n事件: 服务销毁完成\n服务标识: media:d1\n耗时: ")) << frames[1];

  auto again = fleet.sm.DestroyService(UserKey("d1"));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(kErrServiceNotFound));
  EXPECT_EQ(fleet.destroyed.load(), 1);

  auto second = fleet.sm.GetService(UserKey("d1"));
  ASSERT_TRUE(second);
  // A valid comparison because the first object is still alive, so the new one cannot have taken
  // its address.
  EXPECT_NE(*second, *first);
  EXPECT_EQ(fleet.made.load(), 2);
  EXPECT_EQ(fleet.Publish("d1"), 1);
  EXPECT_EQ(fleet.sm.GetExistingService("media:d1"), *second);
}

TEST(ServiceDestroy, Errors) {
  struct Case {
    const char* name;
    bool create;
    Hook on_destroy;
    const char* want;
  };
  const Case cases[] = {
      {"never created", false, nullptr, "service not found"},
      {"OnDestroy fails", true, [](const std::string&) { return util::Status(util::Fail("still scanning")); },
       "failed to destroy service: still scanning"},
      {"OnDestroy throws", true, [](const std::string&) -> util::Status { throw std::runtime_error("stuck"); },
       "failed to destroy service: stuck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fleet fleet;
    // A separate user id for each case keeps their topics apart on the shared bus.
    const std::string uid = std::string("e-") + c.name;
    std::shared_ptr<Service> live;
    if (c.create) live = *fleet.sm.GetService(UserKey(uid));
    // The case without a hook keeps the default, which succeeds.
    if (c.on_destroy) fleet.on_destroy = c.on_destroy;

    auto got = fleet.sm.DestroyService(UserKey(uid));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_EQ(got.error().Is(kErrServiceNotFound), !c.create);
    // A service that refused to end stays, still listening, and is handed out
    // again without a new creation.
    EXPECT_EQ(fleet.sm.GetExistingService(UserKey(uid).String()), live);
    if (!c.create) continue;
    EXPECT_EQ(fleet.Publish(uid), 1);
    EXPECT_EQ(*fleet.sm.GetService(UserKey(uid)), live);
    EXPECT_EQ(fleet.made.load(), 1);

    // A failed destruction can be repeated: once the hook succeeds, the same service ends
    // normally.
    fleet.on_destroy = [](const std::string&) { return util::Ok(); };
    EXPECT_TRUE(fleet.sm.DestroyService(UserKey(uid)));
    EXPECT_EQ(fleet.Publish(uid), 0);
  }
}

TEST(ServiceDestroy, AKeyStillBeingCreatedIsNotFoundAndItsCreationCompletes) {
  Fleet fleet;
  std::latch entered(1);
  std::latch release(1);
  fleet.on_create = [&](const std::string&) {
    entered.count_down();
    release.wait();
    return util::Ok();
  };
  std::vector<std::shared_ptr<Service>> got(4);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < got.size(); ++i) {
    callers.emplace_back([&, i] { got[i] = *fleet.sm.GetService(UserKey("c1")); });
  }
  // From here on a creation is known to be inside OnCreate and to stay there until the release.
  entered.wait();
  // Has to return without waiting for the creation, since the release comes only afterwards;
  // waiting here would deadlock.
  auto during = fleet.sm.DestroyService(UserKey("c1"));
  ASSERT_FALSE(during);
  EXPECT_TRUE(during.error().Is(kErrServiceNotFound));
  release.count_down();
  for (auto& t : callers) t.join();

  // The four callers share a single creation and get the same service.
  EXPECT_EQ(fleet.made.load(), 1);
  EXPECT_EQ(fleet.destroyed.load(), 0);
  for (const auto& s : got) EXPECT_EQ(s, got[0]);
  EXPECT_EQ(fleet.sm.GetExistingService("media:c1"), got[0]);
  EXPECT_TRUE(fleet.sm.DestroyService(UserKey("c1")));
}

TEST(ServiceDestroy, ConcurrentDestroysEndTheServiceOnce) {
  Fleet fleet;
  ASSERT_TRUE(fleet.sm.GetService(UserKey("r1")));
  fleet.on_destroy = [](const std::string&) {
    // Keeps the destruction under way while the other callers arrive.
    std::this_thread::sleep_for(20ms);
    return util::Ok();
  };
  // Lets the eight threads go at the same moment. One of them ends the service and the other seven
  // must be told that it was not found.
  std::latch start(8);
  std::atomic<int> ended{0};
  std::atomic<int> not_found{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      start.arrive_and_wait();
      auto got = fleet.sm.DestroyService(UserKey("r1"));
      if (got) {
        ++ended;
      } else {
        EXPECT_TRUE(got.error().Is(kErrServiceNotFound));
        ++not_found;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(not_found.load(), 7);
  EXPECT_EQ(fleet.destroyed.load(), 1);
}

TEST(ServiceClose, EndsEveryServiceAndReturnsTheLastFailureUnwrapped) {
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  Fleet fleet;
  const std::vector<std::string> uids = {"z1", "z2", "z3"};
  for (const auto& uid : uids) ASSERT_TRUE(fleet.sm.GetService(UserKey(uid)));
  // z1 returns an error, z2 succeeds and z3 throws. z3 comes last both by creation and by name, so
  // the test does not show which order Close follows.
  fleet.on_destroy = [](const std::string& key) -> util::Status {
    if (key == "media:z1") return util::Fail("first");
    if (key == "media:z3") throw std::runtime_error("last");
    return util::Ok();
  };

  auto closed = fleet.sm.Close();
  ASSERT_FALSE(closed);
  // The bare text of the last failure, without the "failed to destroy service: " prefix that
  // DestroyService adds.
  EXPECT_EQ(closed.error().message(), "last");
  EXPECT_EQ(fleet.destroyed.load(), 3);
  // Close drops services even when their OnDestroy fails, whereas DestroyService keeps them.
  EXPECT_FALSE(fleet.sm.GetAllServiceKeys());
  EXPECT_EQ(fleet.Publish("z2"), 0);
  // Close does not write the start and completion messages of DestroyService.
  EXPECT_TRUE(DestroyFrames(*capture).empty());

  // A second Close finds nothing to end and succeeds. The manager stays usable: the next request
  // creates a fourth service.
  EXPECT_TRUE(fleet.sm.Close());
  EXPECT_EQ(fleet.destroyed.load(), 3);
  ASSERT_TRUE(fleet.sm.GetService(UserKey("z1")));
  EXPECT_EQ(fleet.made.load(), 4);
}

}  // namespace service_destroy_test_cc
}  // namespace
}  // namespace runtime::servicemanager
