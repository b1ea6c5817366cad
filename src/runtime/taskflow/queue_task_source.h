#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace runtime::taskflow {

class QueueTaskSource;

// Supplied by the owner of a source. RefillIfEmpty may queue ids (through
// Append) when nothing is pending; IsTaskValid tells whether an id should
// still run. An absent hook refills nothing or accepts every id.
struct QueueSourceHooks {
  std::function<void(QueueTaskSource&)> RefillIfEmpty;
  std::function<bool(const std::string&)> IsTaskValid;
};

// Hands out task ids one at a time from an ordered queue that never holds an
// id twice as pending: an id stays pending from being queued until its
// consumer acknowledges it, so a second submission meanwhile is ignored.
// Thread-safe; the hooks run without the queue's lock.
class QueueTaskSource {
 public:
  explicit QueueTaskSource(QueueSourceHooks hooks) : hooks_(std::move(hooks)) {}
  QueueTaskSource(const QueueTaskSource&) = delete;
  QueueTaskSource& operator=(const QueueTaskSource&) = delete;

  // At the back, unless the id is pending.
  void Append(const std::string& id);
  // Pending and at the front, whether or not it was pending already.
  void Prepend(const std::string& id);
  // Puts back an id that was taken but not handed over.
  void Requeue(const std::string& id) { Prepend(id); }
  // The id is no longer pending; its queued entries are dropped when taken.
  void Remove(const std::string& id);
  void Ack(const std::string& id) { Remove(id); }
  void Clear();
  // True while an id is queued, or taken and not yet acknowledged.
  bool HasPending() const;
  // The next pending id that the validity hook accepts; ids it rejects stop
  // being pending. The refill hook runs first when nothing is pending.
  std::optional<std::string> Next();

 private:
  std::optional<std::string> Pop();

  QueueSourceHooks hooks_;
  mutable std::mutex mu_;
  std::deque<std::string> ids_;
  std::set<std::string> pending_;
};

}  // namespace runtime::taskflow
