/*
 * Sends library events through the service event bus and checks who receives them and in what
 * form. A publisher and a subscriber are each made for a user, and that user's service key scopes
 * the topic, so events of one user do not reach another. Most handlers are subscribed with
 * Async(false) and have run when the publishing call returns, so results are checked at once; one
 * test waits for asynchronous delivery instead. The bus is shared by the whole process, so tests
 * use user names of their own and unsubscribe handlers that refer to local variables.
 */
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "logging/capture.h"
#include "logging/main_logger.h"
#include "medialib/domain/service_key.h"
#include "medialib/event/publisher.h"
#include "medialib/event/subscriber.h"
#include "runtime/servicebus/service_event_bus.h"
#include "runtime/teventbus/topic.h"

namespace medialib::event {
namespace {
namespace event_test_cc {

using ::runtime::teventbus::Async;
using namespace std::chrono_literals;

// The user is ev-u1 even where a test publishes for someone else. Delivery follows the user given
// to the publisher, not the one in the library.
domain::MediaLibrary Library(uint64_t id, const std::string& status) {
  domain::MediaLibrary library;
  library.ID = id;
  library.UserID = "ev-u1";
  library.Name = "Films";
  library.Path = "/Movies";
  library.Status = status;
  return library;
}

TEST(LibraryEvents, StatusChangeCarriesACopyAndStaysWithItsUser) {
  std::vector<MediaLibraryStatusChangePayload> seen_u1;
  int seen_u2 = 0;
  auto unsubscribe_u1 = NewMediaLibraryEventSubscriber("ev-u1").SubscribeStatusChange(
      [&](MediaLibraryStatusChangePayloadPtr p) { seen_u1.push_back(*p); }, {Async(false)});
  auto unsubscribe_u2 = NewMediaLibraryEventSubscriber("ev-u2").SubscribeStatusChange(
      [&](MediaLibraryStatusChangePayloadPtr) { ++seen_u2; }, {Async(false)});

  auto publisher = NewMediaLibraryEventPublisher("ev-u1");
  domain::MediaLibrary library = Library(7, "Running");
  publisher.PublishStatusChange(&library);
  library.Status = "Idle";  // the published copy does not follow
  // A null library publishes nothing, so the count of one below covers this call as well.
  publisher.PublishStatusChange(nullptr);

  ASSERT_EQ(seen_u1.size(), 1u);
  EXPECT_EQ(seen_u1[0].LibraryID, 7u);
  EXPECT_EQ(seen_u1[0].Status, "Running");
  ASSERT_TRUE(seen_u1[0].Library);
  EXPECT_EQ(seen_u1[0].Library->Status, "Running");
  EXPECT_EQ(seen_u2, 0);

  // After this the handler must not run again: the next publish leaves the count at one.
  unsubscribe_u1();
  publisher.PublishStatusChange(&library);
  EXPECT_EQ(seen_u1.size(), 1u);
  unsubscribe_u2();
}

TEST(LibraryEvents, AsynchronousDeliveryAndTopicName) {
  std::promise<uint64_t> delivered;
  // No options are given, so delivery is asynchronous. The promise takes exactly one value and a
  // second set_value would throw, so the test publishes once.
  auto unsubscribe =
      NewMediaLibraryEventSubscriber("ev-async").SubscribeStatusChange([&](MediaLibraryStatusChangePayloadPtr p) {
        delivered.set_value(p->LibraryID);
      });
  // The colon of the service key "medialib:u1" turns into a dot in the topic, and the event's own
  // name follows it.
  EXPECT_EQ(::runtime::servicebus::ScopedTopic(domain::GetServiceKey("u1"), kStatusChangeTopic),
            "medialib.u1.MediaLibrary.StatusChange");
  domain::MediaLibrary library = Library(9, "Idle");
  NewMediaLibraryEventPublisher("ev-async").PublishStatusChange(&library);
  auto future = delivered.get_future();
  // The wait is bounded, so a lost event fails the test instead of hanging it: the assertion
  // returns before get() could block.
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(future.get(), 9u);
  unsubscribe();
}

TEST(LibraryEvents, LibraryChangeSkipsEmptyListsAndScanControlIsTyped) {
  std::vector<std::string> changes;
  auto unsubscribe_change = NewMediaLibraryEventSubscriber("ev-u3").SubscribeLibraryChange(
      [&](MediaLibraryChangePayloadPtr p) { changes.push_back(p->Type + ":" + std::to_string(p->Data.size())); },
      {Async(false)});
  auto publisher = NewMediaLibraryEventPublisher("ev-u3");
  publisher.PublishLibraryChange(std::string(kLibraryChangeAdd), {});
  publisher.PublishLibraryChange(std::string(kLibraryChangeDelete), {Library(1, "Idle"), Library(2, "Idle")});
  // One entry though two calls were made: the add with an empty list is not published, the delete
  // with two libraries is.
  EXPECT_EQ(changes, (std::vector<std::string>{"delete:2"}));
  unsubscribe_change();

  std::vector<MediaLibraryScanControlPayload> controls;
  auto unsubscribe_control = NewMediaLibraryEventSubscriber("ev-u3").SubscribeScanControl(
      [&](MediaLibraryScanControlPayloadPtr p) { controls.push_back(*p); }, {Async(false)});
  // Published straight on the bus under the service key of ev-u3, not through the publisher, which
  // shows that the subscriber depends on topic and payload type alone.
  auto event = ::runtime::teventbus::CreateEvent(
      std::string(kScanControlTopic), std::make_shared<const MediaLibraryScanControlPayload>(
                                          MediaLibraryScanControlPayload{0, std::string(kScanControlTrigger)}));
  ::runtime::servicebus::ServiceEventBus::GetInstance().Publish(domain::GetServiceKey("ev-u3"), *event);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(controls[0].Type, "trigger");
  EXPECT_EQ(util::DumpJson(util::Json(controls[0])), R"({"libraryId":0,"type":"trigger"})");
  unsubscribe_control();
}

TEST(LibraryEvents, PayloadOfAnotherTypeIsLoggedOnceAndNotHandled) {
  // The hook goes in before the publish, as it records only what is logged from then on.
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  int calls = 0;
  auto unsubscribe = NewMediaLibraryEventSubscriber("ev-u4").SubscribeStatusChange(
      [&](MediaLibraryStatusChangePayloadPtr) { ++calls; }, {Async(false)});
  // The topic is right but the payload is a plain string. The subscriber has to notice this before
  // the handler gets a pointer of the wrong type.
  auto wrong = ::runtime::teventbus::CreateEvent(std::string(kStatusChangeTopic), std::string("not a payload"));
  ::runtime::servicebus::ServiceEventBus::GetInstance().Publish(domain::GetServiceKey("ev-u4"), *wrong);
  unsubscribe();
  EXPECT_EQ(calls, 0);
  int frames = 0;
  for (const auto& record : capture->records()) {
    // Other records may be captured as well, so just those with the text of the mismatch are
    // counted and checked.
    if (record.message.find("事件总线载荷类型不匹配") == std::string::npos) continue;
    ++frames;
    EXPECT_EQ(record.level, logging::Level::kError);
    EXPECT_NE(record.message.find("主题: MediaLibrary.StatusChange\n"), std::string::npos) << record.message;
  }
  EXPECT_EQ(frames, 1);
}

TEST(LibraryEvents, StatusPayloadJson) {
  MediaLibraryStatusChangePayload without{3, "Error", std::nullopt};
  // Without a library the key is left out altogether, not written as null.
  EXPECT_EQ(util::DumpJson(util::Json(without)), R"({"libraryId":3,"status":"Error"})");
  MediaLibraryStatusChangePayload with{3, "Error", Library(3, "Error")};
  util::Json j = with;
  EXPECT_EQ(j["library"]["path"], "/Movies");
}

}  // namespace event_test_cc
}  // namespace
}  // namespace medialib::event
