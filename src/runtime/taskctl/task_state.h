#pragma once

#include <fmt/format.h>

#include <string_view>

namespace runtime::taskctl {

// The state of a task controller; a command names the state it asks for.
enum class TaskState { kStopped, kStarting, kRunning, kPaused };

// "Stopped", "Starting", "Running", "Paused".
std::string_view TaskStateName(TaskState state);

// Whether `to` may follow `from`: Stopped → Starting; Starting → Running or
// Stopped; Running → Paused or Stopped; Paused → Running or Stopped.
bool TransitionAllowed(TaskState from, TaskState to);

}  // namespace runtime::taskctl

template <>
struct fmt::formatter<runtime::taskctl::TaskState> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(runtime::taskctl::TaskState state, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(runtime::taskctl::TaskStateName(state), ctx);
  }
};
