#pragma once

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

#include "runtime/teventbus/eventbus/event_bus.h"

namespace runtime::teventbus {

// The readable name of a type ("std::shared_ptr<media::Payload>").
std::string TypeName(const std::type_info& type);

// Logs the framed "事件总线载荷类型不匹配" error on the main logger.
void LogPayloadMismatch(const std::string& topic, const std::type_info& expected, const eventbus::Payload& payload);

// The untyped callable of a listener for payloads of exactly type T (an empty
// shared pointer of that type included). Any other payload is logged as a
// mismatch and the handler is not called.
template <typename T>
eventbus::Handler CreateHandler(std::string topic, std::function<void(T)> handler) {
  return [topic = std::move(topic), handler = std::move(handler)](const eventbus::Payload& payload) {
    if (const T* value = std::any_cast<T>(&payload)) {
      handler(*value);
    } else {
      LogPayloadMismatch(topic, typeid(T), payload);
    }
  };
}

}  // namespace runtime::teventbus
