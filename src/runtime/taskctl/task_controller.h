#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "logging/logger.h"
#include "runtime/statectx/state_context_manager.h"
#include "runtime/taskctl/state_event_queue.h"
#include "runtime/taskctl/task_state.h"
#include "util/bounded_queue.h"
#include "util/context.h"

namespace runtime::taskctl {

// The owner's task: called on the task-runner thread, never twice at once,
// with the state it is called for and a context that ends when the
// controller leaves that state.
using TaskFunc = std::function<void(const util::Context&, TaskState)>;

class TaskController;
using Option = std::function<void(TaskController&)>;

Option WithLogger(logging::Entry logger);
// With false, a command equal to the current state is logged as ignored
// (it is refused in both modes).
Option WithStrictStateChecks(bool strict);

// Runs one restartable background task under the commands Start, Pause,
// Resume and Stop, applied one at a time by a state-manager thread; a
// task-runner thread calls the task for each state entered.
class TaskController {
 public:
  explicit TaskController(TaskFunc task, const std::vector<Option>& options = {});
  // Stops the controller (waiting for the task like Stop).
  ~TaskController();
  TaskController(const TaskController&) = delete;
  TaskController& operator=(const TaskController&) = delete;

  // Returns once "Starting" is queued; ignored when started.
  void Start();
  // Returns after the task was called for "Stopped" and both threads ended;
  // there is no time limit. Ignored when not started. The task must never
  // call it.
  void Stop();
  // From "Running": asks for "Paused" and waits (about half a second at most)
  // until it is the current state; this needs only the task's context to be
  // cancelled, not the task to return. Otherwise only a trace line.
  void Pause();
  // From "Paused": asks for "Running" and waits for it as Pause does.
  void Resume();
  void StartOrResume();

  bool IsStarted() const { return started_; }
  TaskState GetCurrentState() const { return state_; }
  // The live context of the current Running period.
  std::optional<util::Context> GetRunningContext() const;
  size_t PendingStateEvents() const;
  // Takes the waiting state events; the task runner never sees them.
  std::vector<TaskState> DrainStateEvents();

  // Read by Start.
  int StateEventsBuffer = 50;
  int CommandsBuffer = 50;

 private:
  friend Option WithLogger(logging::Entry logger);
  friend Option WithStrictStateChecks(bool strict);

  using Commands = util::BoundedQueue<TaskState>;

  void SendCommand(Commands& commands, TaskState command) const;
  bool CanTransition(TaskState from, TaskState to) const;
  void ManageStates(std::shared_ptr<Commands> commands, std::shared_ptr<StateEventQueue> events, util::Context alive);
  void RunTasks(std::shared_ptr<Commands> commands, std::shared_ptr<StateEventQueue> events);
  // A new execution context, made only while `state` is still current so
  // that a command accepted meanwhile always cancels it.
  std::optional<util::Context> ExecutionContextFor(TaskState state);
  void HandleStarting(Commands& commands);
  void HandleRunning();
  void HandlePaused();
  void HandleStopped();
  void SafeCallTask(const util::Context& ctx, TaskState state);
  void Trace(std::string message) const;

  TaskFunc task_;
  logging::Entry logger_;
  bool strict_state_checks_ = true;

  mutable std::shared_mutex mu_;  // held by Start and Stop throughout
  mutable std::mutex queues_mu_;
  std::shared_ptr<Commands> commands_;
  std::shared_ptr<StateEventQueue> events_;
  std::thread manager_;
  std::thread runner_;

  std::atomic<TaskState> state_ = TaskState::kStopped;
  std::atomic<bool> started_ = false;
  statectx::StateContextManager contexts_;
  std::mutex transition_mu_;  // makes a state change and the cancel of its execution context one step
};

}  // namespace runtime::taskctl
