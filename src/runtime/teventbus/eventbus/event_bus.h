#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "util/error.h"

namespace runtime::teventbus::eventbus {

// The untyped payload of an event; the typed layer checks its dynamic type.
using Payload = std::any;
using Handler = std::function<void(const Payload&)>;
using Filter = std::function<bool(const Payload&)>;
// Receives the failure of a listener that threw, as an error with the text of
// what was thrown.
using ErrorHandler = std::function<void(const util::Error&)>;

struct Event {
  std::string Topic;
  std::any Payload;
};

struct EventListener {
  uint64_t id = 0;
  int priority = 0;
  Handler listener;
  bool async = true;
  Filter filter;
};

// Topic-keyed publish and subscribe for untyped payloads. Publishing reads an
// immutable snapshot of the listener lists and takes no lock; subscriptions
// replace the snapshot under a write lock.
class EventBus {
 public:
  // A listener that throws is handed to the error handler when one is set,
  // else reported on `logger` (the main logger when empty).
  explicit EventBus(logging::Entry logger = {});

  // Ids count from 0 and are never reused.
  uint64_t Subscribe(const std::string& topic, Handler listener, bool async, int priority, Filter filter = {});
  void UnsubscribeByID(const std::string& topic, uint64_t id);
  // Removes every listener of the topic whose callable is the same function
  // as `listener`: the same plain function, or a closure of the same lambda
  // expression whatever it captured (so every handler that CreateHandler<T>
  // made goes at once).
  void Unsubscribe(const std::string& topic, const Handler& listener);
  // Forgets every topic, or one.
  void ClearListeners();
  void ClearListenersByTopic(const std::string& topic);

  // Applies to events published after the call; an empty handler restores
  // the log. A handler that throws is caught and the failure logged.
  void SetErrorHandler(ErrorHandler handler);

  // Synchronous listeners have run when Publish returns; each asynchronous
  // delivery runs on a new thread.
  void Publish(const Event& event) const;

  // 0 for an unknown topic.
  size_t GetListenersCount(const std::string& topic) const;
  size_t GetAllListenersCount() const;
  // Every topic that was ever subscribed, also those without listeners now.
  std::vector<std::string> GetEvents() const;

 private:
  using List = std::vector<std::shared_ptr<const EventListener>>;
  using Map = std::map<std::string, std::shared_ptr<const List>>;

  // Replaces the snapshot with `change` applied to a copy; under mu_.
  void Update(const std::function<void(Map&)>& change);
  // Drops the topic's listeners that `drop` picks; the topic stays.
  void RemoveWhere(const std::string& topic, const std::function<bool(const EventListener&)>& drop);

  logging::Entry logger_;
  std::atomic<std::shared_ptr<const ErrorHandler>> error_handler_;
  std::mutex mu_;
  uint64_t next_id_ = 0;
  std::atomic<std::shared_ptr<const Map>> listeners_;
};

}  // namespace runtime::teventbus::eventbus
