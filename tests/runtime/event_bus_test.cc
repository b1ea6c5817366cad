/*
 * Checks the delivery rules of two event buses: eventbus::EventBus, which carries untyped
 * payloads, and the typed EventBus on top of it, whose handlers take one payload type. The tests
 * subscribe listeners with a topic, a synchronous or asynchronous mode and a priority, then
 * publish and look at what ran, in what order and on which thread. Failures are observed through a
 * captured logger or an error handler. Asynchronous deliveries run on other threads, so the tests
 * wait on latches, futures or the capture before they check results.
 */
#include "runtime/teventbus/event_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "logging/capture.h"
#include "logging/main_logger.h"
#include "runtime/teventbus/handler.h"

namespace runtime::teventbus {
namespace {
namespace event_bus_test_cc {

using namespace std::chrono_literals;

// A logger of its own for each test, with the capture attached before a bus can log to it, so its
// records come from that bus alone.
struct Captured {
  std::shared_ptr<logging::Logger> logger = std::make_shared<logging::Logger>(logging::LoggerOptions{});
  std::shared_ptr<logging::CaptureHook> capture = std::make_shared<logging::CaptureHook>();
  Captured() { logger->AddHook(capture); }
  logging::Entry entry() const { return logging::Entry(logger); }
};

TEST(GenericBus, SynchronousListenersHaveRunWhenPublishReturns) {
  eventbus::EventBus bus;
  const auto publisher = std::this_thread::get_id();
  // A plain bool is enough because the synchronous listener writes it on the publishing thread,
  // before Publish returns.
  bool sync_ran = false;
  std::promise<std::thread::id> async_thread;
  bus.Subscribe(
      "t", [&](const eventbus::Payload&) { sync_ran = true; }, false, 0);
  bus.Subscribe(
      "t", [&](const eventbus::Payload&) { async_thread.set_value(std::this_thread::get_id()); }, true, 0);
  bus.Publish({"t", 1});
  EXPECT_TRUE(sync_ran);
  auto done = async_thread.get_future();
  // The time limit turns a lost delivery into a test failure instead of a hang.
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_NE(done.get(), publisher);
}

TEST(GenericBus, AsynchronousDeliveriesDoNotWaitForEachOther) {
  eventbus::EventBus bus;
  std::promise<void> second_ran;
  std::shared_future<void> second = second_ran.get_future().share();
  std::promise<bool> first_saw_second;
  // The first listener blocks until the second has run. If deliveries took turns on a single
  // thread, the second could not start, and the first would report false after 30 seconds.
  bus.Subscribe(
      "t",
      [&](const eventbus::Payload&) { first_saw_second.set_value(second.wait_for(30s) == std::future_status::ready); },
      true, 0);
  bus.Subscribe(
      "t", [&](const eventbus::Payload&) { second_ran.set_value(); }, true, 0);
  bus.Publish({"t", 1});
  EXPECT_TRUE(first_saw_second.get_future().get());
}

TEST(GenericBus, ThrowingListenerIsLoggedOnceAndStaysSubscribed) {
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous" : "synchronous");
    Captured out;
    eventbus::EventBus bus(out.entry());
    std::atomic<int> thrower_calls = 0;
    std::atomic<int> other_calls = 0;
    // Two events for two listeners make four deliveries. Each listener raises its counter before
    // it counts down, so both totals are final once the wait returns.
    std::latch delivered(4);
    bus.Subscribe(
        "scan",
        [&](const eventbus::Payload& p) {
          ++thrower_calls;
          delivered.count_down();
          // Only the first event makes the listener throw. The second one reaching it shows that a
          // failure does not end the subscription, and the log must still hold a single record.
          if (std::any_cast<int>(p) == 1) throw std::runtime_error("boom");
        },
        async, 0);
    bus.Subscribe(
        "scan",
        [&](const eventbus::Payload&) {
          ++other_calls;
          delivered.count_down();
        },
        false, 0);
    bus.Publish({"scan", 1});
    bus.Publish({"scan", 2});
    delivered.wait();
    EXPECT_EQ(thrower_calls, 2);
    EXPECT_EQ(other_calls, 2);
    // The failing delivery is logged by the thread that ran it.
    auto records = out.capture->WaitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logging::Level::kError);
    EXPECT_EQ(records[0].message, "\n------------\n事件: 事件监听器异常\n主题: scan\n异常: boom\n------------");
  }
}

TEST(GenericBus, IdsPrioritiesAndRemoval) {
  eventbus::EventBus bus;
  std::vector<std::string> order;
  // Each listener copies its name and appends to the shared vector without a lock, which works
  // only because these subscriptions are synchronous.
  auto record = [&](std::string name) { return [&order, name](const eventbus::Payload&) { order.push_back(name); }; };
  // Ids start at 0 and are counted across topics, so the listener on "b" takes 1 and the next one
  // on "a" takes 2.
  EXPECT_EQ(bus.Subscribe("a", record("low"), false, -1), 0u);
  EXPECT_EQ(bus.Subscribe("b", record("other topic"), false, 0), 1u);
  EXPECT_EQ(bus.Subscribe("a", record("high"), false, 5), 2u);
  // Has the highest priority, but its filter rejects the payload 1 published next. It uses up an
  // id all the same.
  EXPECT_EQ(bus.Subscribe("a", record("filtered"), false, 9,
                          [](const eventbus::Payload& p) { return std::any_cast<int>(p) > 10; }),
            3u);
  bus.Publish({"a", 1});
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low"}));

  order.clear();
  bus.UnsubscribeByID("a", 0);
  bus.UnsubscribeByID("a", 2);
  bus.UnsubscribeByID("a", 3);
  // Removing an id twice, or from an unknown topic, has no effect.
  bus.UnsubscribeByID("a", 3);
  bus.UnsubscribeByID("nosuch", 1);
  // 20 would pass the filter of listener 3, so an empty order proves that it was removed and not
  // just filtered out.
  bus.Publish({"a", 20});
  bus.Publish({"nosuch", 1});
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(bus.GetListenersCount("a"), 0u);
  EXPECT_EQ(bus.GetListenersCount("b"), 1u);
  EXPECT_EQ(bus.GetListenersCount("nosuch"), 0u);
  // A topic whose listeners were removed by id is still listed, with a count of 0. Publishing to
  // an unknown topic does not add it.
  EXPECT_EQ(bus.GetEvents(), (std::vector<std::string>{"a", "b"}));
  // Ids are never reused.
  EXPECT_EQ(bus.Subscribe("a", record("late"), false, 0), 4u);
}

// An error handler replaces logging of listener failures. If it throws itself, or has been
// cleared, the bus falls back to the log.
TEST(GenericBus, ErrorHandlerTakesTheFailuresOfListeners) {
  enum class Handling { kCollect, kThrow, kCleared };
  struct Case {
    const char* name;
    Handling handling;
    bool handled;  // else logged
  } cases[] = {
      {"handler set", Handling::kCollect, true},
      {"handler throws", Handling::kThrow, false},
      {"handler cleared", Handling::kCleared, false},
  };
  for (const Case& c : cases) {
    for (bool async : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (async ? ", asynchronous" : ", synchronous"));
      Captured out;
      eventbus::EventBus bus(out.entry());
      // Outlives the test body: an asynchronous delivery may still hold it.
      struct Seen {
        std::mutex mu;
        std::vector<std::string> messages;
        std::latch failed{1};
      };
      auto seen = std::make_shared<Seen>();
      bus.SetErrorHandler([seen, handling = c.handling](const util::Error& error) {
        {
          // The message is stored before the latch opens, so a test thread that has waited on the
          // latch finds it there.
          std::lock_guard lock(seen->mu);
          seen->messages.push_back(error.message());
        }
        seen->failed.count_down();
        if (handling == Handling::kThrow) throw std::runtime_error("handler broke");
      });
      // An empty function takes away the handler set just before, which proves more than never
      // having set one.
      if (c.handling == Handling::kCleared) bus.SetErrorHandler({});
      std::atomic<int> other_calls = 0;
      bus.Subscribe(
          "scan", [](const eventbus::Payload&) { throw std::runtime_error("boom"); }, async, 1);
      // Runs after the failing listener, whose priority is higher, and must get the event in spite
      // of the failure.
      bus.Subscribe(
          "scan", [&](const eventbus::Payload&) { ++other_calls; }, false, 0);
      bus.Publish({"scan", 1});
      EXPECT_EQ(other_calls, 1);
      // A cleared handler is not called, so its latch would stay closed and waiting on it would
      // block forever.
      if (c.handling != Handling::kCleared) seen->failed.wait();
      if (c.handled) {
        std::lock_guard lock(seen->mu);
        EXPECT_EQ(seen->messages, std::vector<std::string>{"boom"});
        EXPECT_TRUE(out.capture->records().empty());
        continue;
      }
      auto records = out.capture->WaitFor(1);
      ASSERT_EQ(records.size(), 1u);
      // When the handler throws, the record still names the listener's "boom" and not the
      // handler's own exception.
      EXPECT_EQ(records[0].message, "\n------------\n事件: 事件监听器异常\n主题: scan\n异常: boom\n------------");
    }
  }
}

// Both functions have the same type and an empty body, so only their addresses tell the bus which
// one to remove.
void PlainA(const eventbus::Payload&) {}
void PlainB(const eventbus::Payload&) {}

TEST(GenericBus, UnsubscribeRemovesEveryListenerOfTheSameFunction) {
  // Handlers made here come from one lambda expression and so share a closure type, whatever the
  // tag. Removal goes by that type: closure(99) takes out closure(0) and closure(1).
  auto closure = [](int tag) { return eventbus::Handler([tag](const eventbus::Payload&) { (void)tag; }); };
  auto other_closure = [](const eventbus::Payload&) {};
  struct Case {
    const char* name;
    std::string topic;
    eventbus::Handler removed;
    size_t left_on_a;
  } cases[] = {
      {"plain function", "a", PlainA, 3},
      {"closure of the same lambda, other captures", "a", closure(99), 3},
      {"closure of another lambda", "a", other_closure, 5},
      {"same function on another topic", "b", PlainA, 5},
      {"unknown topic", "nosuch", PlainA, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eventbus::EventBus bus;
    // Topic "a" ends up with two PlainA, two closures and one PlainB, five in all. Removing either
    // pair leaves 3; a handler that matches nothing leaves 5.
    for (int i = 0; i < 2; ++i) {
      bus.Subscribe("a", PlainA, false, 0);
      bus.Subscribe("a", closure(i), false, 0);
    }
    bus.Subscribe("a", PlainB, false, 0);
    bus.Subscribe("b", PlainB, false, 0);
    bus.Unsubscribe(c.topic, c.removed);
    EXPECT_EQ(bus.GetListenersCount("a"), c.left_on_a);
    EXPECT_EQ(bus.GetListenersCount("b"), 1u);
    EXPECT_EQ(bus.GetEvents(), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(GenericBus, ClearingAndCounts) {
  eventbus::EventBus bus;
  std::atomic<int> calls = 0;
  auto count = [&](const eventbus::Payload&) { ++calls; };
  bus.Subscribe("a", count, false, 0);
  // Subscribing the same handler again adds a second listener, so the three calls count as 3.
  bus.Subscribe("a", count, false, 0);
  bus.Subscribe("b", count, false, 0);
  EXPECT_EQ(bus.GetAllListenersCount(), 3u);

  bus.ClearListenersByTopic("nosuch");
  bus.ClearListenersByTopic("a");
  EXPECT_EQ(bus.GetAllListenersCount(), 1u);
  // Clearing a topic also drops its name from the list, unlike removing its listeners one by one.
  EXPECT_EQ(bus.GetEvents(), std::vector<std::string>{"b"});
  bus.Publish({"a", 1});
  EXPECT_EQ(calls, 0);

  bus.ClearListeners();
  EXPECT_EQ(bus.GetAllListenersCount(), 0u);
  EXPECT_TRUE(bus.GetEvents().empty());
  bus.Publish({"b", 1});
  EXPECT_EQ(calls, 0);
  // Clearing forgets listeners, not the ids handed out.
  EXPECT_EQ(bus.Subscribe("b", count, false, 0), 3u);
  bus.Publish({"b", 1});
  EXPECT_EQ(calls, 1);
}

struct ItemChange {
  std::string type;
};
struct LibraryStatus {
  int library_id = 0;
};

TEST(TypedBus, DeliversMatchingPayloadsAndUnsubscribesOnce) {
  EventBus bus;
  std::vector<std::string> seen;
  Listener<std::shared_ptr<ItemChange>> listener(
      "MediaItem.Change",
      CreateHandler<std::shared_ptr<ItemChange>>(
          "MediaItem.Change", [&](std::shared_ptr<ItemChange> p) { seen.push_back(p ? p->type : "<nil>"); }));
  auto unsubscribe = bus.Subscribe(listener, {Async(false)});
  bus.Publish(*CreateEvent("MediaItem.Change", std::make_shared<ItemChange>(ItemChange{"add"})));
  // A null pointer of the right type is still a matching payload, so the handler runs and has to
  // check for null itself.
  bus.Publish(*CreateEvent("MediaItem.Change", std::shared_ptr<ItemChange>()));
  EXPECT_EQ(seen, (std::vector<std::string>{"add", "<nil>"}));
  unsubscribe();
  // The second call must do nothing.
  unsubscribe();
  bus.Publish(*CreateEvent("MediaItem.Change", std::make_shared<ItemChange>(ItemChange{"delete"})));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(bus.Bus->GetListenersCount("MediaItem.Change"), 0u);
}

TEST(TypedBus, PayloadOfAnotherTypeIsLoggedAndSkipped) {
  auto capture = std::make_shared<logging::CaptureHook>();
  // The main logger is shared by the whole process and other code may write to it, so the records
  // are filtered by message below.
  logging::MainLogger()->AddHook(capture);
  EventBus bus;
  bool called = false;
  // The listener's topic is the full one, while the handler is given the short one. The log frame
  // names the handler's topic, which is why the expected text lacks "media.42.".
  Listener<std::shared_ptr<ItemChange>> listener(
      "media.42.MediaItem.Change", CreateHandler<std::shared_ptr<ItemChange>>(
                                       "MediaItem.Change", [&](std::shared_ptr<ItemChange>) { called = true; }));
  bus.Subscribe(listener, {Async(false)});
  // Delivery is synchronous, so the mismatch has already been logged when Publish returns and no
  // wait is needed.
  bus.Publish(*CreateEvent("media.42.MediaItem.Change", std::make_shared<LibraryStatus>(LibraryStatus{7})));
  EXPECT_FALSE(called);

  std::vector<logging::Record> frames;
  for (const auto& r : capture->records()) {
    if (r.message.find("事件总线载荷类型不匹配") != std::string::npos) frames.push_back(r);
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].level, logging::Level::kError);
  const std::string expected_type = TypeName(typeid(std::shared_ptr<ItemChange>));
  const std::string actual_type = TypeName(typeid(std::shared_ptr<LibraryStatus>));
  EXPECT_NE(expected_type.find("ItemChange"), std::string::npos);
  EXPECT_EQ(frames[0].message,
            "\n------------\n事件: 事件总线载荷类型不匹配\n主题: MediaItem.Change\n期望类型: " + expected_type +
                "\n实际类型: " + actual_type + "\n载荷: <" + actual_type + ">\n------------");
}

}  // namespace event_bus_test_cc
}  // namespace
}  // namespace runtime::teventbus
