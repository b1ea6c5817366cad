/*
 * Adapts typed events and listeners to the untyped bus, folding the option functions into one
 * config before the subscription is made.
 */
#include "runtime/teventbus/event_bus.h"

namespace runtime::teventbus {

SubscribeOption Async(bool async) {
  return [async](SubscribeConfig& config) { config.async = async; };
}

void EventBus::Publish(const TopicData& data) const { Bus->Publish({data.Name(), data.Payload()}); }

std::function<void()> EventBus::Subscribe(const TopicListener& listener, const std::vector<SubscribeOption>& options) {
  SubscribeConfig config;
  for (const auto& option : options) option(config);
  std::string topic = listener.Name();
  uint64_t id = Bus->Subscribe(topic, listener.Callback(), config.async, config.priority);
  // Capturing the shared pointer keeps the bus alive for as long as the returned function exists,
  // even after this object is gone.
  return [bus = Bus, topic = std::move(topic), id] { bus->UnsubscribeByID(topic, id); };
}

}  // namespace runtime::teventbus
