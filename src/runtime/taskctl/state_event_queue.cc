/*
 * A mutex-guarded queue that holds each state at most once, so Push can make room at once while
 * Pop sleeps until an entry arrives.
 */
#include "runtime/taskctl/state_event_queue.h"

#include <algorithm>

namespace runtime::taskctl {

void StateEventQueue::Push(TaskState state) {
  std::lock_guard lock(mu_);
  // Erasing first can free the slot: a full queue of Running, Paused that gets Running again
  // becomes Paused, Running.
  std::erase(states_, state);
  if (states_.size() >= capacity_) states_.pop_front();
  states_.push_back(state);
  cv_.notify_one();
}

TaskState StateEventQueue::Pop() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !states_.empty(); });
  TaskState state = states_.front();
  states_.pop_front();
  return state;
}

size_t StateEventQueue::Size() const {
  std::lock_guard lock(mu_);
  return states_.size();
}

std::vector<TaskState> StateEventQueue::Drain() {
  std::lock_guard lock(mu_);
  std::vector<TaskState> out(states_.begin(), states_.end());
  states_.clear();
  return out;
}

}  // namespace runtime::taskctl
