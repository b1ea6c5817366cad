/*
 * Checks that events on the shared service bus stay within the service key they were published
 * for. ScopedTopic puts the parts of the key in front of the topic, and Subscribe and Publish both
 * apply it, so a listener hears an event only when key and topic agree. One test compares the
 * generated topics, the other sends events between several keys on the process-wide instance.
 */
#include <gtest/gtest.h>

#include "runtime/servicebus/service_event_bus.h"
#include "runtime/teventbus/handler.h"

namespace runtime::servicebus {
namespace {
namespace service_bus_test_cc {

using servicemanager::ServiceKey;
using servicemanager::ServiceScope;

// Leaves the device part empty, since a user-scoped topic has only the service name and the user
// id.
ServiceKey UserKey(std::string name, std::string uid) {
  return {std::move(name), std::move(uid), "", ServiceScope::kUser};
}

TEST(ServiceBus, ScopedTopics) {
  struct Case {
    ServiceKey key;
    const char* topic;
    const char* want;
  };
  // The scope decides which parts appear: a global key leaves out the user id even when it is set,
  // and an empty name adds no prefix. Escaping covers the percent sign too, so the user "a%2Eb"
  // becomes "a%252Eb" and does not collide with "a.b", which becomes "a%2Eb".
  const Case cases[] = {
      {UserKey("media", "42"), "MediaItem.Change", "media.42.MediaItem.Change"},
      {UserKey("medialib", "42"), "MediaLibrary.StatusChange", "medialib.42.MediaLibrary.StatusChange"},
      {UserKey("medialib", "u1"), "MediaLibrary.ScanControl", "medialib.u1.MediaLibrary.ScanControl"},
      {{"media", "42", "d1", ServiceScope::kUserDevice}, "MediaItem.Change", "media.42.d1.MediaItem.Change"},
      {{"media", "42", "", ServiceScope::kGlobal}, "MediaItem.Change", "media.MediaItem.Change"},
      {{"", "", "", ServiceScope::kGlobal}, "MediaItem.Change", "MediaItem.Change"},
      // Separators inside a part are escaped, so these three keys stay apart.
      {UserKey("media", "a:b"), "MediaItem.Change", "media.a%3Ab.MediaItem.Change"},
      {UserKey("media", "a.b"), "MediaItem.Change", "media.a%2Eb.MediaItem.Change"},
      {UserKey("media", "a%2Eb"), "MediaItem.Change", "media.a%252Eb.MediaItem.Change"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScopedTopic(c.key, c.topic), c.want) << c.key.String();
}

struct Change {
  std::string type;
};
using ChangePtr = std::shared_ptr<Change>;

TEST(ServiceBus, EventsReachOnlyTheirOwnUser) {
  auto& bus = ServiceEventBus::GetInstance();
  ASSERT_EQ(&bus, &ServiceEventBus::GetInstance());
  // The last two keys would share the topic "media.a.b.MediaItem.Change" if the dot in the user id
  // were not escaped.
  const ServiceKey keys[] = {UserKey("media", "42"), UserKey("media", "43"), UserKey("media", "a:b"),
                             UserKey("media", "a.b"), ServiceKey{"media", "a", "b", ServiceScope::kUserDevice}};
  std::vector<std::vector<std::string>> seen(std::size(keys));
  std::vector<std::function<void()>> unsubscribe;
  for (size_t i = 0; i < std::size(keys); ++i) {
    teventbus::Listener<ChangePtr> listener(
        "MediaItem.Change", teventbus::CreateHandler<ChangePtr>(
                                "MediaItem.Change", [&seen, i](ChangePtr p) { seen[i].push_back(p->type); }));
    unsubscribe.push_back(bus.Subscribe(keys[i], listener, {teventbus::Async(false)}));
    // Subscribe writes the scoped topic back into the listener it was given.
    EXPECT_EQ(listener.Topic, ScopedTopic(keys[i], "MediaItem.Change"));
  }
  for (size_t i = 0; i < std::size(keys); ++i) {
    // Publish rewrites the event's topic in the same way, so every publication here gets a new
    // event.
    auto event = teventbus::CreateEvent("MediaItem.Change", std::make_shared<Change>(Change{keys[i].String()}));
    bus.Publish(keys[i], *event);
    EXPECT_EQ(event->Topic, ScopedTopic(keys[i], "MediaItem.Change"));
  }
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(seen[i], std::vector<std::string>{keys[i].String()}) << keys[i].String();
  }
  // Nobody listens to user 44 or to another topic of user 42.
  auto stray = teventbus::CreateEvent("MediaItem.Change", std::make_shared<Change>(Change{"x"}));
  bus.Publish(UserKey("media", "44"), *stray);
  auto other = teventbus::CreateEvent("MediaLibrary.Change", std::make_shared<Change>(Change{"x"}));
  bus.Publish(UserKey("media", "42"), *other);
  // The bus outlives the test and the handlers refer to the local vector, so each one has to be
  // removed before the test returns.
  for (auto& fn : unsubscribe) fn();
  auto late = teventbus::CreateEvent("MediaItem.Change", std::make_shared<Change>(Change{"late"}));
  bus.Publish(keys[0], *late);
  // Still one event per key, which covers the stray, the other topic and the late event together.
  for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(seen[i].size(), 1u) << keys[i].String();
}

}  // namespace service_bus_test_cc
}  // namespace
}  // namespace runtime::servicebus
