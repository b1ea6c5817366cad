#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/servicemanager/service_key.h"
#include "runtime/teventbus/event_bus.h"

namespace runtime::servicebus {

// The process-wide event bus of the per-user services: every topic is scoped
// to a service key, so one user's events never reach another user's listeners.
class ServiceEventBus {
 public:
  static ServiceEventBus& GetInstance();

  // Renames the event to its scoped topic and publishes it. An event object
  // is published once.
  void Publish(const servicemanager::ServiceKey& key, teventbus::TopicData& data) const;
  // Renames the listener to its scoped topic and subscribes it; returns the
  // unsubscribe function.
  std::function<void()> Subscribe(const servicemanager::ServiceKey& key, teventbus::TopicListener& listener,
                                  const std::vector<teventbus::SubscribeOption>& options = {});

  teventbus::EventBus Bus;

 private:
  ServiceEventBus() = default;
};

// The key's parts joined by "." and then the topic: media.42.MediaItem.Change.
// Inside a part "%", "." and ":" are written %25, %2E and %3A, so keys that
// differ never share a topic. A key without text leaves the topic unscoped.
std::string ScopedTopic(const servicemanager::ServiceKey& key, std::string_view topic);

}  // namespace runtime::servicebus
