#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "runtime/teventbus/eventbus/event_bus.h"
#include "runtime/teventbus/topic.h"

namespace runtime::teventbus {

struct SubscribeConfig {
  bool async = true;
  int priority = 0;
};

using SubscribeOption = std::function<void(SubscribeConfig&)>;

// False makes the listener synchronous: it runs on the publisher's thread.
SubscribeOption Async(bool async);

// Typed events and listeners over one generic bus.
class EventBus {
 public:
  EventBus() : Bus(std::make_shared<eventbus::EventBus>()) {}

  void Publish(const TopicData& data) const;
  // Subscribes under the listener's current topic; asynchronous by default.
  // The returned function removes this subscription; later calls do nothing.
  std::function<void()> Subscribe(const TopicListener& listener, const std::vector<SubscribeOption>& options = {});

  std::shared_ptr<eventbus::EventBus> Bus;
};

}  // namespace runtime::teventbus
