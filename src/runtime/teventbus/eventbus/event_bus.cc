/*
 * Delivers untyped events to the listeners of their topic. Writers take mu_, copy the topic map,
 * change the copy and store it, while readers load the current map atomically and walk it without
 * the lock. A stored map and its lists are not altered afterwards, so a delivery in progress keeps
 * the listeners it started with. What a listener throws ends in Deliver, which passes it to the
 * error handler or the log.
 */
#include "runtime/teventbus/eventbus/event_bus.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace runtime::teventbus::eventbus {
namespace {
namespace event_bus_cc {

std::string ExceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Whether `handler` took the failure; one that throws did not.
bool Handled(const ErrorHandler& handler, const std::string& failure) {
  try {
    handler(util::Error(failure));
    return true;
  } catch (...) {
    return false;
  }
}

// Runs one listener; a failure escaping it ends this delivery only.
void Deliver(const logging::Entry& logger, const std::shared_ptr<const ErrorHandler>& on_error,
             const std::string& topic, const EventListener& listener, const Payload& payload) {
  // An exception leaving a detached thread's function would terminate the process, and one leaving
  // a synchronous listener would skip the listeners after it.
  try {
    listener.listener(payload);
  } catch (...) {
    const std::string failure = ExceptionText(std::current_exception());
    if (on_error && Handled(*on_error, failure)) return;
    logging::eventlog::Error(logger, "事件监听器异常",
                             {logging::eventlog::Field("主题", std::string_view(topic)),
                              logging::eventlog::Field("异常", std::string_view(failure))});
  }
}

// Whether two callables run the same code: the same plain function, or
// closures of one lambda expression.
bool SameFunction(const Handler& a, const Handler& b) {
  if (!a || !b) return !a && !b;
  // Each lambda expression has its own closure type, so for lambdas equal types are enough. Plain
  // functions of this signature share one pointer type and need their addresses compared below.
  if (a.target_type() != b.target_type()) return false;
  using Plain = void (*)(const Payload&);
  if (const Plain* fa = a.target<Plain>()) return *fa == *b.target<Plain>();
  return true;
}

}  // namespace event_bus_cc
}  // namespace

// The snapshot starts as an empty map because readers dereference it without a null check.
EventBus::EventBus(logging::Entry logger)
    : logger_(logger.logger() != nullptr ? std::move(logger) : logging::GetInstance()),
      listeners_(std::make_shared<const Map>()) {}

// The copy is shallow: old and new map point to the same lists, so a change puts a new list under
// its topic instead of editing one that a reader may be walking. Without mu_, two updates could
// start from the same map and the later store would lose the earlier change.
void EventBus::Update(const std::function<void(Map&)>& change) {
  auto map = std::make_shared<Map>(*listeners_.load());
  change(*map);
  listeners_.store(std::move(map));
}

uint64_t EventBus::Subscribe(const std::string& topic, Handler listener, bool async, int priority, Filter filter) {
  std::lock_guard lock(mu_);
  const uint64_t id = next_id_++;
  auto record =
      std::make_shared<const EventListener>(EventListener{id, priority, std::move(listener), async, std::move(filter)});
  Update([&](Map& map) {
    auto list = std::make_shared<List>();
    if (auto it = map.find(topic); it != map.end()) *list = *it->second;
    list->push_back(std::move(record));
    // Higher priorities come first and equal ones keep their order of subscription: adding a
    // second 5 to 10, 5, 0 gives 10, 5, 5, 0 with the new listener third.
    std::stable_sort(list->begin(), list->end(),
                     [](const auto& a, const auto& b) { return a->priority > b->priority; });
    map[topic] = std::move(list);
  });
  return id;
}

// An id already removed, or one that belongs to another topic, matches nothing and leaves the
// snapshot as it is.
void EventBus::UnsubscribeByID(const std::string& topic, uint64_t id) {
  RemoveWhere(topic, [id](const EventListener& l) { return l.id == id; });
}

void EventBus::Unsubscribe(const std::string& topic, const Handler& listener) {
  RemoveWhere(topic, [&listener](const EventListener& l) { return event_bus_cc::SameFunction(l.listener, listener); });
}

void EventBus::RemoveWhere(const std::string& topic, const std::function<bool(const EventListener&)>& drop) {
  std::lock_guard lock(mu_);
  // Holding this pointer keeps `it` valid, and mu_ ensures that Update below starts from the same
  // map.
  auto current = listeners_.load();
  auto it = current->find(topic);
  if (it == current->end()) return;
  auto list = std::make_shared<List>();
  for (const auto& l : *it->second) {
    if (!drop(*l)) list->push_back(l);
  }
  // Nothing was dropped, so the map need not be copied and replaced.
  if (list->size() == it->second->size()) return;
  Update([&](Map& map) { map[topic] = std::move(list); });
}

void EventBus::ClearListeners() {
  std::lock_guard lock(mu_);
  listeners_.store(std::make_shared<const Map>());
}

void EventBus::ClearListenersByTopic(const std::string& topic) {
  std::lock_guard lock(mu_);
  // Erasing takes the topic out of GetEvents, whereas removing its last listener leaves it there
  // with an empty list.
  Update([&](Map& map) { map.erase(topic); });
}

void EventBus::SetErrorHandler(ErrorHandler handler) {
  error_handler_.store(handler ? std::make_shared<const ErrorHandler>(std::move(handler)) : nullptr);
}

void EventBus::Publish(const Event& event) const {
  auto map = listeners_.load();
  auto it = map->find(event.Topic);
  if (it == map->end()) return;
  std::shared_ptr<const List> list = it->second;
  // Loaded once, so the listeners of one event share the same handler even if SetErrorHandler runs
  // meanwhile.
  std::shared_ptr<const ErrorHandler> on_error = error_handler_.load();
  for (const auto& listener : *list) {
    // The filter runs on the publisher's thread for asynchronous listeners too, so a rejected
    // event starts no thread.
    if (listener->filter && !listener->filter(event.Payload)) continue;
    if (listener->async) {
      // The detached thread may outlive both the event and the bus, so it captures copies and
      // shared pointers, not references or `this`.
      std::thread([logger = logger_, on_error, topic = event.Topic, listener, payload = event.Payload] {
        event_bus_cc::Deliver(logger, on_error, topic, *listener, payload);
      }).detach();
    } else {
      event_bus_cc::Deliver(logger_, on_error, event.Topic, *listener, event.Payload);
    }
  }
}

size_t EventBus::GetListenersCount(const std::string& topic) const {
  auto map = listeners_.load();
  auto it = map->find(topic);
  return it == map->end() ? 0 : it->second->size();
}

size_t EventBus::GetAllListenersCount() const {
  size_t count = 0;
  for (const auto& [topic, list] : *listeners_.load()) count += list->size();
  return count;
}

std::vector<std::string> EventBus::GetEvents() const {
  std::vector<std::string> topics;
  for (const auto& [topic, list] : *listeners_.load()) topics.push_back(topic);
  return topics;
}

}  // namespace runtime::teventbus::eventbus
