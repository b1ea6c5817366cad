/*
 * Puts a service key in front of topic names before handing events and listeners to one shared
 * bus. Publish and Subscribe build the name with the same function, so they meet when key and
 * topic agree.
 */
#include "runtime/servicebus/service_event_bus.h"

namespace runtime::servicebus {

using servicemanager::ServiceKey;
using servicemanager::ServiceScope;

namespace {
namespace service_event_bus_cc {

// Escapes in one pass, so the added "%" is not escaped again: "a.b" gives "a%2Eb", while a literal
// "a%2Eb" gives "a%252Eb".
std::string EscapePart(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (char c : part) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '.':
        out += "%2E";
        break;
      case ':':
        out += "%3A";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace service_event_bus_cc
}  // namespace

std::string ScopedTopic(const ServiceKey& key, std::string_view topic) {
  if (key.String().empty()) return std::string(topic);
  std::string prefix = service_event_bus_cc::EscapePart(key.Name);
  if (key.Scope == ServiceScope::kUser || key.Scope == ServiceScope::kUserDevice) {
    prefix += "." + service_event_bus_cc::EscapePart(key.UserID);
  }
  if (key.Scope == ServiceScope::kUserDevice) prefix += "." + service_event_bus_cc::EscapePart(key.DeviceID);
  // The topic itself is not escaped, so its own dots remain.
  return prefix + "." + std::string(topic);
}

ServiceEventBus& ServiceEventBus::GetInstance() {
  // Never deleted, so the bus stays usable while other static objects are destroyed at exit.
  static ServiceEventBus* bus = new ServiceEventBus();
  return *bus;
}

void ServiceEventBus::Publish(const ServiceKey& key, teventbus::TopicData& data) const {
  // Changes the caller's object; publishing it again under key media:42 would turn "X" into
  // "media.42.media.42.X".
  data.SetName(ScopedTopic(key, data.Name()));
  Bus.Publish(data);
}

std::function<void()> ServiceEventBus::Subscribe(const ServiceKey& key, teventbus::TopicListener& listener,
                                                 const std::vector<teventbus::SubscribeOption>& options) {
  // Also renames in place, so a listener object should be passed here once.
  listener.SetName(ScopedTopic(key, listener.Name()));
  return Bus.Subscribe(listener, options);
}

}  // namespace runtime::servicebus
