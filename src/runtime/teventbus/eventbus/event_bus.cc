#include "runtime/teventbus/eventbus/event_bus.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace runtime::teventbus::eventbus {
namespace {

std::string ExceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Runs one listener; a failure escaping it ends this delivery only.
void Deliver(const logging::Entry& logger, const std::string& topic, const EventListener& listener,
             const Payload& payload) {
  try {
    listener.listener(payload);
  } catch (...) {
    logging::eventlog::Error(
        logger, "事件监听器异常",
        {logging::eventlog::Field("主题", std::string_view(topic)),
         logging::eventlog::Field("异常", std::string_view(ExceptionText(std::current_exception())))});
  }
}

}  // namespace

EventBus::EventBus(logging::Entry logger)
    : logger_(logger.logger() != nullptr ? std::move(logger) : logging::GetInstance()),
      listeners_(std::make_shared<const Map>()) {}

uint64_t EventBus::Subscribe(const std::string& topic, Handler listener, bool async, int priority, Filter filter) {
  std::lock_guard lock(mu_);
  const uint64_t id = next_id_++;
  auto record =
      std::make_shared<const EventListener>(EventListener{id, priority, std::move(listener), async, std::move(filter)});

  auto map = std::make_shared<Map>(*listeners_.load());
  auto list = std::make_shared<List>();
  if (auto it = map->find(topic); it != map->end()) *list = *it->second;
  list->push_back(std::move(record));
  std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) { return a->priority > b->priority; });
  (*map)[topic] = std::move(list);
  listeners_.store(std::move(map));
  return id;
}

void EventBus::UnsubscribeByID(const std::string& topic, uint64_t id) {
  std::lock_guard lock(mu_);
  auto current = listeners_.load();
  auto it = current->find(topic);
  if (it == current->end()) return;
  auto list = std::make_shared<List>();
  for (const auto& l : *it->second) {
    if (l->id != id) list->push_back(l);
  }
  if (list->size() == it->second->size()) return;
  auto map = std::make_shared<Map>(*current);
  (*map)[topic] = std::move(list);
  listeners_.store(std::move(map));
}

void EventBus::Publish(const Event& event) const {
  auto map = listeners_.load();
  auto it = map->find(event.Topic);
  if (it == map->end()) return;
  std::shared_ptr<const List> list = it->second;
  for (const auto& listener : *list) {
    if (listener->filter && !listener->filter(event.Payload)) continue;
    if (listener->async) {
      std::thread([logger = logger_, topic = event.Topic, listener, payload = event.Payload] {
        Deliver(logger, topic, *listener, payload);
      }).detach();
    } else {
      Deliver(logger_, event.Topic, *listener, event.Payload);
    }
  }
}

size_t EventBus::GetListenersCount(const std::string& topic) const {
  auto map = listeners_.load();
  auto it = map->find(topic);
  return it == map->end() ? 0 : it->second->size();
}

std::vector<std::string> EventBus::GetEvents() const {
  std::vector<std::string> topics;
  for (const auto& [topic, list] : *listeners_.load()) topics.push_back(topic);
  return topics;
}

}  // namespace runtime::teventbus::eventbus
