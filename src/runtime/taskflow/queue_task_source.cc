/*
 * Keeps the order in ids_ while pending_ decides which ids still count, so Remove leaves the queue
 * entry behind and Pop discards it later.
 */
#include "runtime/taskflow/queue_task_source.h"

namespace runtime::taskflow {

void QueueTaskSource::Append(const std::string& id) {
  std::lock_guard lock(mu_);
  if (!pending_.insert(id).second) return;
  ids_.push_back(id);
}

void QueueTaskSource::Prepend(const std::string& id) {
  std::lock_guard lock(mu_);
  pending_.insert(id);
  ids_.push_front(id);
}

void QueueTaskSource::Remove(const std::string& id) {
  std::lock_guard lock(mu_);
  pending_.erase(id);
}

void QueueTaskSource::Clear() {
  std::lock_guard lock(mu_);
  ids_.clear();
  pending_.clear();
}

bool QueueTaskSource::HasPending() const {
  std::lock_guard lock(mu_);
  return !pending_.empty();
}

std::optional<std::string> QueueTaskSource::Pop() {
  std::lock_guard lock(mu_);
  while (!ids_.empty()) {
    std::string id = std::move(ids_.front());
    ids_.pop_front();
    if (pending_.contains(id)) return id;
  }
  return std::nullopt;
}

std::optional<std::string> QueueTaskSource::Next() {
  // No lock is held here, so the hook can call Append, which takes the non-recursive mu_.
  if (!HasPending() && hooks_.RefillIfEmpty) hooks_.RefillIfEmpty(*this);
  while (auto id = Pop()) {
    if (!hooks_.IsTaskValid || hooks_.IsTaskValid(*id)) return id;
    // If a rejected id stayed pending, HasPending would remain true and the refill hook would not
    // run.
    Remove(*id);
  }
  return std::nullopt;
}

}  // namespace runtime::taskflow
