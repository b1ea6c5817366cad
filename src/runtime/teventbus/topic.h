#pragma once

#include <memory>
#include <string>
#include <utility>

#include "runtime/teventbus/eventbus/event_bus.h"

namespace runtime::teventbus {

// A publishable event: its topic and its untyped payload. The service bus
// renames the topic to scope it.
class TopicData {
 public:
  virtual ~TopicData() = default;
  virtual std::string Name() const = 0;
  virtual eventbus::Payload Payload() const = 0;
  virtual void SetName(std::string name) = 0;
};

// A subscription request: a topic and the callable that takes its payloads.
class TopicListener {
 public:
  virtual ~TopicListener() = default;
  virtual eventbus::Handler Callback() const = 0;
  virtual std::string Name() const = 0;
  virtual void SetName(std::string name) = 0;
};

// An event carrying a T, in this system a shared pointer to a payload record.
template <typename T>
struct Event : TopicData {
  std::string Topic;
  T Data;

  Event(std::string topic, T data) : Topic(std::move(topic)), Data(std::move(data)) {}
  std::string Name() const override { return Topic; }
  eventbus::Payload Payload() const override { return Data; }
  void SetName(std::string name) override { Topic = std::move(name); }
};

template <typename T>
std::shared_ptr<Event<T>> CreateEvent(std::string topic, T data) {
  return std::make_shared<Event<T>>(std::move(topic), std::move(data));
}

// A listener for payloads of type T; its handler comes from CreateHandler<T>.
template <typename T>
struct Listener : TopicListener {
  std::string Topic;
  eventbus::Handler Handler;

  Listener(std::string topic, eventbus::Handler handler) : Topic(std::move(topic)), Handler(std::move(handler)) {}
  eventbus::Handler Callback() const override { return Handler; }
  std::string Name() const override { return Topic; }
  void SetName(std::string name) override { Topic = std::move(name); }
};

}  // namespace runtime::teventbus
