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

namespace runtime::teventbus::eventbus {

// The untyped payload of an event; the typed layer checks its dynamic type.
using Payload = std::any;
using Handler = std::function<void(const Payload&)>;
using Filter = std::function<bool(const Payload&)>;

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
  // A listener that throws is reported on `logger` (the main logger when
  // empty).
  explicit EventBus(logging::Entry logger = {});

  // Ids count from 0 and are never reused.
  uint64_t Subscribe(const std::string& topic, Handler listener, bool async, int priority, Filter filter = {});
  void UnsubscribeByID(const std::string& topic, uint64_t id);

  // Synchronous listeners have run when Publish returns; each asynchronous
  // delivery runs on a new thread.
  void Publish(const Event& event) const;

  // 0 for an unknown topic.
  size_t GetListenersCount(const std::string& topic) const;
  // Every topic that was ever subscribed, also those without listeners now.
  std::vector<std::string> GetEvents() const;

 private:
  using List = std::vector<std::shared_ptr<const EventListener>>;
  using Map = std::map<std::string, std::shared_ptr<const List>>;

  logging::Entry logger_;
  std::mutex mu_;
  uint64_t next_id_ = 0;
  std::atomic<std::shared_ptr<const Map>> listeners_;
};

}  // namespace runtime::teventbus::eventbus
