/*
 * Moves commands through two queues and two threads: SendCommand fills commands_, ManageStates
 * checks each command against the current state, applies it and pushes it to events_, and RunTasks
 * calls the task for it. Start makes fresh queues and threads for each run, and Stop ends them in
 * a fixed order. mu_ keeps Start and Stop apart, queues_mu_ covers the queue pointers, and
 * transition_mu_ ties state_ to the execution context. Cancelling that context is how a running
 * task learns that it should return.
 */
#include "runtime/taskctl/task_controller.h"

#include <execinfo.h>

#include <cstdlib>
#include <exception>

#include "runtime/taskctl/wait_for_condition.h"
#include "util/error.h"

namespace runtime::taskctl {

using logging::Level;
using enum TaskState;

namespace {
namespace task_controller_cc {

constexpr char kStateController[] = "StateController";
constexpr char kTaskExecution[] = "TaskExecution";

std::string ExceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const util::Error& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// backtrace_symbols returns one allocated block, so a single free releases every line; if it
// returns null, the text stays empty.
std::string StackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 0; symbols && i < n; ++i) out.append(symbols.get()[i]).append("\n");
  return out;
}

}  // namespace task_controller_cc
}  // namespace

Option WithLogger(logging::Entry logger) {
  return [logger = std::move(logger)](TaskController& c) { c.logger_ = logger; };
}

Option WithStrictStateChecks(bool strict) {
  return [strict](TaskController& c) { c.strict_state_checks_ = strict; };
}

TaskController::TaskController(TaskFunc task, const std::vector<Option>& options)
    : task_(std::move(task)), logger_(std::make_shared<logging::Logger>(logging::LoggerOptions{})) {
  for (const auto& option : options) option(*this);
}

// Destroying a std::thread that is still joinable terminates the program, so both threads must be
// joined before the members go.
TaskController::~TaskController() { Stop(); }

void TaskController::Trace(std::string message) const { logger_.Log(Level::kTrace, std::move(message)); }

void TaskController::SendCommand(Commands& commands, TaskState command) const {
  commands.Push(command);
  if (logger_.Enabled(Level::kTrace)) Trace(fmt::format("发送命令：{}", command));
}

void TaskController::Start() {
  std::unique_lock lock(mu_);
  if (started_) {
    Trace("任务控制器已经启动，忽略启动请求");
    return;
  }
  Trace("启动任务控制器");
  auto commands = std::make_shared<Commands>(CommandsBuffer > 0 ? CommandsBuffer : 1);
  auto events = std::make_shared<StateEventQueue>(StateEventsBuffer > 0 ? StateEventsBuffer : 1);
  {
    std::lock_guard queues(queues_mu_);
    commands_ = commands;
    events_ = events;
  }
  util::Context alive = contexts_.CreateOrReplaceStateContext(task_controller_cc::kStateController);
  runner_ = std::thread([this, commands, events] { RunTasks(commands, events); });
  manager_ = std::thread([this, commands, events, alive] { ManageStates(commands, events, alive); });
  // Set before the first command is sent: HandleStarting returns at once while started_ is false,
  // and the controller would then never reach Running.
  started_ = true;
  SendCommand(*commands, kStarting);
}

void TaskController::Stop() {
  std::unique_lock lock(mu_);
  if (!started_) {
    Trace("任务控制器未启动，忽略停止请求");
    return;
  }
  Trace("停止任务控制器");
  // Cleared first, so that Pause and Resume refuse from here on and HandleRunning leaves once its
  // context is cancelled.
  started_ = false;
  std::shared_ptr<Commands> commands;
  {
    std::lock_guard queues(queues_mu_);
    commands = commands_;
  }
  SendCommand(*commands, kStopped);
  // The runner ends only after it has handled Stopped, which the manager must still deliver.
  // Shutdown cancels the manager's context, so calling it before this join could end the manager
  // too early and leave the runner waiting in Pop.
  runner_.join();
  contexts_.Shutdown();
  manager_.join();
  // A late Pause or Resume finds the queue closed instead of waiting on it.
  commands->Close();
  Trace("任务控制器已停止");
}

void TaskController::Pause() {
  const bool started = started_;
  const TaskState state = state_;
  if (!started || state != kRunning) {
    if (logger_.Enabled(Level::kTrace)) {
      Trace(fmt::format("无法暂停任务，条件不满足：已启动={}，状态={}", started, state));
    }
    return;
  }
  Trace("暂停任务");
  std::shared_ptr<Commands> commands;
  {
    // Only queues_mu_ is taken, not mu_, so this does not wait for a Stop that is itself waiting
    // for the task.
    std::lock_guard queues(queues_mu_);
    commands = commands_;
  }
  SendCommand(*commands, kPaused);
  (void)WaitForCondition([this] { return state_ == kPaused; });
}

void TaskController::Resume() {
  const bool started = started_;
  const TaskState state = state_;
  if (!started || state != kPaused) {
    if (logger_.Enabled(Level::kTrace)) {
      Trace(fmt::format("无法恢复任务，条件不满足：已启动={}，状态={}", started, state));
    }
    return;
  }
  Trace("恢复任务");
  std::shared_ptr<Commands> commands;
  {
    std::lock_guard queues(queues_mu_);
    commands = commands_;
  }
  SendCommand(*commands, kRunning);
  (void)WaitForCondition([this] { return state_ == kRunning; });
}

void TaskController::StartOrResume() {
  if (IsStarted()) {
    Resume();
  } else {
    Start();
  }
}

std::optional<util::Context> TaskController::GetRunningContext() const {
  if (state_ != kRunning) return std::nullopt;
  auto ctx = contexts_.GetStateContext(task_controller_cc::kTaskExecution);
  // Just after a change to Running the runner may not have made the new context yet, and the
  // earlier one is already cancelled.
  if (!ctx || ctx->Done()) return std::nullopt;
  return ctx;
}

size_t TaskController::PendingStateEvents() const {
  // Start and Stop hold mu_ exclusively, so this waits until either has finished; before the first
  // Start there is no queue and the answer is 0.
  std::shared_lock lock(mu_);
  std::lock_guard queues(queues_mu_);
  return events_ ? events_->Size() : 0;
}

std::vector<TaskState> TaskController::DrainStateEvents() {
  std::shared_lock lock(mu_);
  std::lock_guard queues(queues_mu_);
  return events_ ? events_->Drain() : std::vector<TaskState>{};
}

bool TaskController::CanTransition(TaskState from, TaskState to) const {
  if (!strict_state_checks_ && from == to) {
    if (logger_.Enabled(Level::kTrace)) Trace(fmt::format("忽略相同状态转换: {} -> {}", from, to));
    return false;
  }
  const bool allowed = TransitionAllowed(from, to);
  if (logger_.Enabled(Level::kTrace)) {
    Trace(fmt::format("检查状态转换：{} -> {}，允许：{}", from, to, allowed));
  }
  return allowed;
}

void TaskController::ManageStates(std::shared_ptr<Commands> commands, std::shared_ptr<StateEventQueue> events,
                                  util::Context alive) {
  Trace("状态管理协程已启动");
  for (;;) {
    std::optional<TaskState> command = commands->Pop(alive);
    if (!command) return;
    // Only this thread writes state_, so the value checked here still holds when the command is
    // applied below.
    const TaskState from = state_;
    if (logger_.Enabled(Level::kTrace)) Trace(fmt::format("接收到命令：{}，当前状态：{}", *command, from));
    if (!CanTransition(from, *command)) {
      logger_.Warnf("无效的状态转换：{} -> {}", TaskStateName(from), TaskStateName(*command));
      continue;
    }
    Trace("收到命令 取消任务上下文!");
    {
      // ExecutionContextFor takes the same lock. Either the runner made its context earlier and it
      // is cancelled here, or the runner finds the new state and makes none; without the lock a
      // context could slip in after the cancel and outlive its state.
      std::lock_guard transition(transition_mu_);
      state_ = *command;
      contexts_.CancelState(task_controller_cc::kTaskExecution);
    }
    // Pushed after state_ is set, because RunTasks skips an event that differs from the current
    // state.
    events->Push(*command);
    if (logger_.Enabled(Level::kTrace)) {
      Trace(fmt::format("发送状态：{}", *command));
      Trace(fmt::format("状态已更改：{} -> {}", from, *command));
    }
  }
}

void TaskController::RunTasks(std::shared_ptr<Commands> commands, std::shared_ptr<StateEventQueue> events) {
  Trace("任务执行协程已启动");
  for (;;) {
    const TaskState event = events->Pop();
    if (logger_.Enabled(Level::kTrace)) Trace(fmt::format("任务执行器接收到状态: {}", event));
    const TaskState current = state_;
    // If the task is slow in Paused while Running and then Paused are entered, the queue holds
    // Running, Paused: Running is skipped here and Paused is handled.
    if (event != current) {
      if (logger_.Enabled(Level::kTrace)) {
        Trace(fmt::format("跳过过期状态事件: 接收到的状态={}, 当前状态={}", event, current));
      }
      continue;
    }
    switch (event) {
      case kStarting:
        HandleStarting(*commands);
        break;
      case kRunning:
        HandleRunning();
        break;
      case kPaused:
        HandlePaused();
        break;
      case kStopped:
        HandleStopped();
        return;
    }
  }
}

std::optional<util::Context> TaskController::ExecutionContextFor(TaskState state) {
  std::lock_guard transition(transition_mu_);
  if (state_ != state) return std::nullopt;
  return contexts_.CreateOrReplaceStateContext(task_controller_cc::kTaskExecution);
}

void TaskController::HandleStarting(Commands& commands) {
  if (!started_) return;
  Trace("处理启动中状态");
  auto ctx = ExecutionContextFor(kStarting);
  if (!ctx) return;
  SafeCallTask(*ctx, kStarting);
  // Sent even when the task threw, since SafeCallTask swallows the exception. If Stopped was
  // applied meanwhile, the manager refuses Running because only Starting may follow Stopped.
  SendCommand(commands, kRunning);
}

void TaskController::HandleRunning() {
  if (!started_) return;
  Trace("处理运行中状态");
  auto ctx = ExecutionContextFor(kRunning);
  while (ctx) {
    while (!ctx->Done()) SafeCallTask(*ctx, kRunning);
    Trace("运行上下文已取消");
    if (!started_) {
      Trace("控制器已停止，退出运行处理");
      return;
    }
    // When Paused and Running both passed during one task call, the state is Running again and the
    // loop goes on with a new context; in another state this is empty and the loop ends.
    ctx = ExecutionContextFor(kRunning);
  }
  if (logger_.Enabled(Level::kTrace)) Trace(fmt::format("状态已变化为 {}，退出运行处理", TaskState(state_)));
}

void TaskController::HandlePaused() {
  if (!started_) return;
  Trace("处理已暂停状态");
  auto ctx = ExecutionContextFor(kPaused);
  if (!ctx) return;
  SafeCallTask(*ctx, kPaused);
  // The task is called once per pause, and the runner then sleeps until the next accepted command
  // cancels this context.
  ctx->Wait();
  Trace("收到状态变化通知，结束暂停状态处理");
}

void TaskController::HandleStopped() {
  Trace("处理已停止状态");
  // started_ is already false here, so it is not tested. Stop calls Shutdown only after joining
  // this thread, which leaves the task a live context for its last call.
  SafeCallTask(contexts_.CreateOrReplaceStateContext(task_controller_cc::kTaskExecution), kStopped);
}

void TaskController::SafeCallTask(const util::Context& ctx, TaskState state) {
  // An exception that left the thread function would terminate the program, so everything is
  // caught and logged, and the runner carries on.
  try {
    task_(ctx, state);
  } catch (...) {
    logger_.Errorf("任务执行 panic: state={} panic={}\n{}", TaskStateName(state),
                   task_controller_cc::ExceptionText(std::current_exception()), task_controller_cc::StackTrace());
  }
}

}  // namespace runtime::taskctl
