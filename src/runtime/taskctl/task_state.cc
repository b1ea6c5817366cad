/*
 * Names the task states and decides which may follow which: no state follows itself, and Stopped
 * can be reached from each of the others but left only through Starting.
 */
#include "runtime/taskctl/task_state.h"

namespace runtime::taskctl {

std::string_view TaskStateName(TaskState state) {
  switch (state) {
    case TaskState::kStopped:
      return "Stopped";
    case TaskState::kStarting:
      return "Starting";
    case TaskState::kRunning:
      return "Running";
    case TaskState::kPaused:
      return "Paused";
  }
  // Reached only by a value outside the enumerators.
  return "Stopped";
}

bool TransitionAllowed(TaskState from, TaskState to) {
  using enum TaskState;
  switch (from) {
    case kStopped:
      return to == kStarting;
    case kStarting:
      return to == kRunning || to == kStopped;
    case kRunning:
      return to == kPaused || to == kStopped;
    case kPaused:
      return to == kRunning || to == kStopped;
  }
  return false;
}

}  // namespace runtime::taskctl
