#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "runtime/taskctl/task_state.h"

namespace runtime::taskctl {

// The states a controller entered, oldest first, waiting for its task runner.
// Pushing never waits: a state entered again replaces its older entry (which
// is stale by then), and a full queue drops its oldest entry, so a busy task
// can never hold up the state manager.
class StateEventQueue {
 public:
  explicit StateEventQueue(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  void Push(TaskState state);
  // Waits for an entry.
  TaskState Pop();
  size_t Size() const;
  // Takes every waiting entry without waiting.
  std::vector<TaskState> Drain();

 private:
  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<TaskState> states_;
};

}  // namespace runtime::taskctl
