/*
 * Follows media item change events from a publisher to the subscribers registered under the same
 * user name. With Async(false) the callback runs inside the publish call, so those tests inspect
 * its captures straight after publishing; without that option the test waits on a future. The
 * mismatch test goes past the typed publisher and puts a foreign payload on the shared bus, then
 * reads the resulting error through a logger hook. Each test has its own user names, which keeps
 * its listeners apart on the single bus instance.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "logging/main_logger.h"
#include "media/domain/media_item_type.h"
#include "media/domain/service_key.h"
#include "media/event/publisher.h"
#include "media/event/subscriber.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/teventbus/topic.h"

namespace media::event {
namespace {
namespace events_test_cc {

using runtime::teventbus::Async;

// Keeps the error records of the main logger.
class RecordingHook : public logging::Hook {
 public:
  void Fire(logging::Record& record) override {
    std::lock_guard lock(mu_);
    if (record.level == logging::Level::kError) messages_.push_back(record.message);
  }
  // Returns a copy taken under the lock, so a caller can walk it while another thread is still
  // logging.
  std::vector<std::string> messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> messages_;
};

domain::MediaItem Item(std::string path) {
  domain::MediaItem item;
  item.ItemType = domain::kMediaItemTypeVideo;
  item.Path = std::move(path);
  return item;
}

TEST(ItemChangeEvents, SynchronousDeliveryToTheSameUserOnly) {
  std::vector<MediaItemChangePayloadPtr> got_a, got_b;
  auto unsubscribe_a =
      NewMediaItemEventSubscriber("events-a")
          .SubscribeMediaItemChange([&](MediaItemChangePayloadPtr p) { got_a.push_back(p); }, {Async(false)});
  auto unsubscribe_b =
      NewMediaItemEventSubscriber("events-b")
          .SubscribeMediaItemChange([&](MediaItemChangePayloadPtr p) { got_b.push_back(p); }, {Async(false)});

  NewMediaItemEventPublisher("events-a").PublishMediaItemChange(std::string(kMediaItemChangeAdd), {Item("/a.mkv")});
  NewMediaItemEventPublisher("events-a").PublishMediaItemChange(std::string(kMediaItemChangeRefresh), {});
  ASSERT_EQ(got_a.size(), 2u) << "a synchronous listener has run when publishing returns";
  EXPECT_EQ(got_a[0]->Type, "add");
  ASSERT_EQ(got_a[0]->Data.size(), 1u);
  EXPECT_EQ(got_a[0]->Data[0].Path, "/a.mkv");
  EXPECT_EQ(got_a[1]->Type, "refresh");
  EXPECT_TRUE(got_a[1]->Data.empty());
  EXPECT_TRUE(got_b.empty());

  // The second call must have no effect. The delete published next must not arrive, so got_a stays
  // at the two events from before.
  unsubscribe_a();
  unsubscribe_a();
  NewMediaItemEventPublisher("events-a").PublishMediaItemChange(std::string(kMediaItemChangeDelete), {});
  EXPECT_EQ(got_a.size(), 2u);
  unsubscribe_b();
}

TEST(ItemChangeEvents, AsynchronousByDefault) {
  // Accepts one value: a second delivery would make set_value throw.
  std::promise<MediaItemChangePayloadPtr> delivered;
  auto unsubscribe =
      NewMediaItemEventSubscriber("events-async").SubscribeMediaItemChange([&](MediaItemChangePayloadPtr p) {
        delivered.set_value(p);
      });
  NewMediaItemEventPublisher("events-async").PublishMediaItemChange(std::string(kMediaItemChangeDelete), {Item("/x")});
  // The future may be taken after publishing, since the promise keeps a value that was set
  // earlier.
  auto future = delivered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get()->Type, "delete");
  unsubscribe();
}

TEST(ItemChangeEvents, PayloadOfAnotherTypeIsLoggedAndDropped) {
  auto hook = std::make_shared<RecordingHook>();
  logging::MainLogger()->AddHook(hook);
  int calls = 0;
  auto unsubscribe = NewMediaItemEventSubscriber("events-mismatch")
                         .SubscribeMediaItemChange([&](MediaItemChangePayloadPtr) { ++calls; }, {Async(false)});
  // The topic is the one the listener subscribed to, so the event differs from a valid one in its
  // payload type alone.
  auto wrong = runtime::teventbus::CreateEvent(std::string(kMediaItemChangeTopic), std::string("not a payload"));
  runtime::servicebus::ServiceEventBus::GetInstance().Publish(domain::GetServiceKey("events-mismatch"), *wrong);
  EXPECT_EQ(calls, 0);
  auto messages = hook->messages();
  // The hook sees every error of the main logger from AddHook on, so an unrelated error logged
  // meanwhile would also break this count.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("事件总线载荷类型不匹配"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("主题: MediaItem.Change"), std::string::npos) << messages[0];
  // For the types and the payload just the labels are checked, not the text after them.
  EXPECT_NE(messages[0].find("期望类型: "), std::string::npos);
  EXPECT_NE(messages[0].find("实际类型: "), std::string::npos);
  EXPECT_NE(messages[0].find("载荷: "), std::string::npos);
  unsubscribe();
}

}  // namespace events_test_cc
}  // namespace
}  // namespace media::event
