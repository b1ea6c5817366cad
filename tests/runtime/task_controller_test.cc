/*
 * Drives a TaskController through start, pause, resume and stop, and checks which calls reach the
 * task function, in what order and with which context. The task runs on a thread other than the
 * test's; Calls records its calls under a lock, and a test waits on that record or on the
 * controller's state before it goes on. The two can differ: the state may change while the task is
 * still inside an earlier call and the events wait in a queue. The transition table and
 * WaitForCondition are tested on their own.
 */
#include "runtime/taskctl/task_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <latch>

#include "logging/capture.h"
#include "runtime/taskctl/wait_for_condition.h"

namespace runtime::taskctl {
namespace {
namespace task_controller_test_cc {

using namespace std::chrono_literals;
using enum TaskState;

// Every call of the task, in order, with the context it was given and whether
// that context was live when the call began.
class Calls {
 public:
  // Runs on the task's thread. Liveness is noted now because the context may be cancelled before
  // the test looks, while the stored context shows its later state.
  void Add(const util::Context& ctx, TaskState state) {
    std::lock_guard lock(mu_);
    states_.push_back(state);
    contexts_.push_back(ctx);
    live_at_call_.push_back(!ctx.Done());
    cv_.notify_all();
  }
  // Gives up after 30 seconds without reporting it; the returned copy is then too short and the
  // caller's comparison fails. It may also hold more than n calls.
  std::vector<TaskState> WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 30s, [&] { return states_.size() >= n; });
    return states_;
  }
  // The condition size >= 0 holds at once, so this is a locked snapshot without a wait.
  std::vector<TaskState> states() { return WaitFor(0); }
  // Throws std::out_of_range for a call not yet recorded, so wait for i + 1 calls first.
  util::Context context(size_t i) {
    std::lock_guard lock(mu_);
    return contexts_.at(i);
  }
  bool live_at_call(size_t i) {
    std::lock_guard lock(mu_);
    return live_at_call_.at(i);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<TaskState> states_;
  std::vector<util::Context> contexts_;
  std::vector<bool> live_at_call_;
};

// A task that records its calls and returns from a Running call when its
// context ends.
TaskFunc Cooperative(Calls& calls) {
  // Holds a reference, so the Calls object is declared before the controller and destroyed after
  // it.
  return [&calls](const util::Context& ctx, TaskState state) {
    calls.Add(ctx, state);
    if (state == kRunning) ctx.Wait();
  };
}

// Logger with a capturing hook, set to trace level so that low-level messages are kept too. The
// members are initialized before the constructor body joins them.
struct TraceLog {
  std::shared_ptr<logging::Logger> logger =
      std::make_shared<logging::Logger>(logging::LoggerOptions{.level = logging::Level::kTrace});
  std::shared_ptr<logging::CaptureHook> capture = std::make_shared<logging::CaptureHook>();
  TraceLog() { logger->AddHook(capture); }
  Option option() const { return WithLogger(logging::Entry(logger)); }
  bool Has(const std::string& message) {
    for (const auto& r : capture->records()) {
      if (r.message == message) return true;
    }
    return false;
  }
};

// Pause and Resume wait only half a second for the state they ask for; a
// loaded machine may take longer, and what follows a pause needs it done.
void AwaitState(const TaskController& c, TaskState want) {
  // A failed ASSERT leaves only this helper: the test is marked as failed but carries on after the
  // call.
  ASSERT_TRUE(WaitForCondition([&] { return c.GetCurrentState() == want; }, {.Timeout = 30s, .CheckInterval = 1ms}))
      << "state " << TaskStateName(want) << " not reached";
}

TEST(TaskState, Transitions) {
  EXPECT_EQ(TaskStateName(kPaused), "Paused");
  const TaskState all[] = {kStopped, kStarting, kRunning, kPaused};
  std::vector<std::string> allowed;
  for (TaskState from : all) {
    for (TaskState to : all) {
      if (TransitionAllowed(from, to)) allowed.push_back(fmt::format("{}->{}", from, to));
    }
  }
  // Seven of the sixteen pairs, in loop order. No state leads to itself, each of the other three
  // can go to Stopped, and Paused is entered only from Running.
  EXPECT_EQ(allowed,
            (std::vector<std::string>{"Stopped->Starting", "Starting->Stopped", "Starting->Running", "Running->Stopped",
                                      "Running->Paused", "Paused->Stopped", "Paused->Running"}));
}

TEST(WaitForCondition, HoldsOrTimesOut) {
  EXPECT_TRUE(WaitForCondition([] { return true; }).has_value());
  int tests = 0;
  // At 5 ms between checks, 20 ms allow a handful of them, so the condition is never met. At least
  // two checks prove that it polls instead of testing once.
  auto timed_out = WaitForCondition([&] { return ++tests > 1000000; }, {.Timeout = 20ms, .CheckInterval = 5ms});
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error().message(), "wait for timeout");
  EXPECT_GE(tests, 2);
}

TEST(TaskController, StartThenStop) {
  TraceLog log;
  Calls calls;
  TaskController never_started(Cooperative(calls), {log.option()});
  never_started.Stop();
  EXPECT_TRUE(log.Has("任务控制器未启动，忽略停止请求"));
  EXPECT_EQ(never_started.PendingStateEvents(), 0u);

  TaskController c(Cooperative(calls), {log.option(), WithStrictStateChecks(false)});
  c.Start();
  // Were this second Start obeyed, another Starting would show up among the calls.
  c.Start();
  EXPECT_TRUE(log.Has("任务控制器已经启动，忽略启动请求"));
  EXPECT_EQ(calls.WaitFor(2), (std::vector<TaskState>{kStarting, kRunning}));
  EXPECT_TRUE(c.IsStarted());
  c.Stop();
  // Read without waiting, which relies on Stop returning only after the Stopped call was made.
  EXPECT_EQ(calls.states(), (std::vector<TaskState>{kStarting, kRunning, kStopped}));
  EXPECT_TRUE(calls.context(1).Done());
  EXPECT_TRUE(calls.live_at_call(2));  // the Stopped call has a live context
  EXPECT_FALSE(c.IsStarted());
  EXPECT_EQ(c.GetCurrentState(), kStopped);
  EXPECT_FALSE(c.GetRunningContext().has_value());
}

TEST(TaskController, CommandsOutsideTheirStateAreRefused) {
  TraceLog log;
  Calls calls;
  std::latch leave_starting(1);
  TaskController c(
      [&](const util::Context& ctx, TaskState state) {
        calls.Add(ctx, state);
        // Keeps the controller in Starting while Pause and Resume are tried; neither is valid
        // there.
        if (state == kStarting) leave_starting.wait();
        if (state == kRunning) ctx.Wait();
      },
      {log.option()});
  c.Start();
  calls.WaitFor(1);
  EXPECT_EQ(c.GetCurrentState(), kStarting);
  c.Pause();
  c.Resume();
  EXPECT_TRUE(log.Has("无法暂停任务，条件不满足：已启动=true，状态=Starting"));
  EXPECT_TRUE(log.Has("无法恢复任务，条件不满足：已启动=true，状态=Starting"));
  EXPECT_EQ(c.GetCurrentState(), kStarting);
  leave_starting.count_down();
  calls.WaitFor(2);
  c.Resume();
  EXPECT_TRUE(log.Has("无法恢复任务，条件不满足：已启动=true，状态=Running"));
  // A refused command must not queue an event, or the task would later be called for a state never
  // entered.
  EXPECT_EQ(c.PendingStateEvents(), 0u);
  c.Stop();
  EXPECT_EQ(calls.states(), (std::vector<TaskState>{kStarting, kRunning, kStopped}));
  c.Pause();
  EXPECT_TRUE(log.Has("无法暂停任务，条件不满足：已启动=false，状态=Stopped"));
}

TEST(TaskController, PauseResumeGivesANewRunningContext) {
  Calls calls;
  TaskController c(Cooperative(calls), {WithStrictStateChecks(false)});
  c.Start();
  calls.WaitFor(2);
  ASSERT_TRUE(c.GetRunningContext().has_value());
  c.Pause();
  AwaitState(c, kPaused);
  EXPECT_TRUE(calls.context(1).Done());
  // The state can become Paused before the task is called with it, so the record is awaited
  // separately.
  EXPECT_EQ(calls.WaitFor(3).back(), kPaused);
  // The running context is available only while running: none during the pause, and a new live one
  // after the resume.
  EXPECT_FALSE(c.GetRunningContext().has_value());
  c.Resume();
  AwaitState(c, kRunning);
  EXPECT_EQ(calls.WaitFor(4).back(), kRunning);
  EXPECT_TRUE(calls.context(2).Done());  // the pause ended with the resume
  EXPECT_FALSE(calls.context(3).Done());
  auto running = c.GetRunningContext();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->Done());
  c.Stop();
  EXPECT_EQ(calls.states(), (std::vector<TaskState>{kStarting, kRunning, kPaused, kRunning, kStopped}));
}

// The first Running call ignores its context and returns only when released.
TEST(TaskController, TaskIgnoringItsContextStillLetsPauseResumeAndStopFinish) {
  Calls calls;
  std::latch release(1);
  std::atomic<bool> first_running = true;
  TaskController c(
      [&](const util::Context& ctx, TaskState state) {
        calls.Add(ctx, state);
        if (state != kRunning) return;
        // exchange returns the old value, so exactly one Running call takes the stuck branch and
        // later ones end with their context.
        if (first_running.exchange(false)) {
          release.wait();
        } else {
          ctx.Wait();
        }
      },
      {WithStrictStateChecks(false)});
  c.Start();
  calls.WaitFor(2);
  // Every pause and resume pair adds two state events while the runner is
  // stuck in the call; far more than the queue holds.
  for (int i = 0; i < 40; ++i) {
    c.Pause();
    // Each step is awaited because Pause is refused outside Running and Resume outside Paused.
    AwaitState(c, kPaused);
    c.Resume();
    AwaitState(c, kRunning);
  }
  // Forty pairs produced 80 events, yet few are kept. A Pause or Resume that waited for queue
  // space would have hung in the loop above.
  EXPECT_LE(c.PendingStateEvents(), 4u);

  // Stop waits for the task's call to return, and this thread still has to open the latch, so Stop
  // needs a thread of its own.
  auto stopped = std::async(std::launch::async, [&] { c.Stop(); });
  AwaitState(c, kStopped);
  EXPECT_EQ(stopped.wait_for(0s), std::future_status::timeout);  // the task is still in its call
  release.count_down();
  stopped.get();
  // None of the 40 pauses reached the task; the stuck Running call is followed directly by
  // Stopped.
  EXPECT_EQ(calls.states(), (std::vector<TaskState>{kStarting, kRunning, kStopped}));

  // Start after Stop runs a full new cycle.
  c.Start();
  EXPECT_EQ(calls.WaitFor(5), (std::vector<TaskState>{kStarting, kRunning, kStopped, kStarting, kRunning}));
  c.Stop();
  EXPECT_EQ(calls.states().size(), 6u);
  EXPECT_EQ(calls.states().back(), kStopped);
}

TEST(TaskController, QuickRestartsNeverOverlap) {
  std::atomic<int> active = 0;
  std::atomic<int> most_active = 0;
  std::atomic<int> stopped_calls = 0;
  TaskController c([&](const util::Context& ctx, TaskState state) {
    int now = ++active;
    int seen = most_active;
    // Raises most_active to the highest number of simultaneous calls. A failed exchange reloads
    // seen, so the loop ends once the stored value is at least now.
    while (now > seen && !most_active.compare_exchange_weak(seen, now)) {
    }
    if (state == kStopped) ++stopped_calls;
    if (state == kRunning) ctx.Wait();
    --active;
  });
  for (int i = 0; i < 25; ++i) {
    c.Start();
    c.Stop();
  }
  EXPECT_EQ(most_active, 1);
  // One Stopped call per cycle, however early in the cycle Stop arrives.
  EXPECT_EQ(stopped_calls, 25);
}

TEST(TaskController, StartOrResumeStartsAStoppedControllerAndResumesAPausedOne) {
  Calls calls;
  TaskController c(Cooperative(calls), {WithStrictStateChecks(false)});
  c.StartOrResume();
  EXPECT_EQ(calls.WaitFor(2), (std::vector<TaskState>{kStarting, kRunning}));
  c.Pause();
  AwaitState(c, kPaused);
  // Continues with Running and no second Starting, which tells a resume from a restart.
  c.StartOrResume();
  AwaitState(c, kRunning);
  EXPECT_EQ(calls.WaitFor(4), (std::vector<TaskState>{kStarting, kRunning, kPaused, kRunning}));
  c.Stop();
}

TEST(TaskController, DrainedStateEventsNeverReachTheTask) {
  Calls calls;
  TaskController never_started(Cooperative(calls), {});
  EXPECT_TRUE(never_started.DrainStateEvents().empty());

  // The task holds its Running call past the end of its context, so the
  // events of a pause and a resume wait in the queue.
  std::latch release(1);
  TaskController c(
      [&](const util::Context& ctx, TaskState state) {
        calls.Add(ctx, state);
        // Ignores the context, so a pause cannot end the call. Once the latch is open, later
        // Running calls return at once.
        if (state == kRunning) release.wait();
      },
      {WithStrictStateChecks(false)});
  c.Start();
  calls.WaitFor(2);
  c.Pause();
  AwaitState(c, kPaused);
  c.Resume();
  AwaitState(c, kRunning);
  // Reaching Running does not by itself prove that both events are in the queue, so the count is
  // awaited too.
  ASSERT_TRUE(WaitForCondition([&] { return c.PendingStateEvents() == 2; }, {.Timeout = 30s, .CheckInterval = 1ms}));
  EXPECT_EQ(c.DrainStateEvents(), (std::vector<TaskState>{kPaused, kRunning}));
  EXPECT_EQ(c.PendingStateEvents(), 0u);
  release.count_down();
  c.Stop();
  // A Running call that returns before the stop is followed by another, as
  // for any task; the drained pause is never among the calls.
  std::vector<TaskState> states = calls.states();
  // Joins neighbouring repeats only: Starting, Running, Running, Stopped becomes Starting,
  // Running, Stopped, while a Paused between two Running calls would stay visible.
  states.erase(std::unique(states.begin(), states.end()), states.end());
  EXPECT_EQ(states, (std::vector<TaskState>{kStarting, kRunning, kStopped}));
}

TEST(TaskController, ThrowingTaskIsLoggedAndCalledAgain) {
  auto logger = std::make_shared<logging::Logger>(logging::LoggerOptions{});
  auto capture = std::make_shared<logging::CaptureHook>();
  logger->AddHook(capture);
  Calls calls;
  std::atomic<int> throws_left = 3;
  TaskController c(
      [&](const util::Context& ctx, TaskState state) {
        calls.Add(ctx, state);
        if (state != kRunning) return;
        // Tests the value before the decrement: 3, 2 and 1 throw, 0 does not. That makes four
        // Running calls, five with Starting.
        if (throws_left-- > 0) throw std::runtime_error("boom");
        ctx.Wait();
      },
      {WithLogger(logging::Entry(logger))});
  c.Start();
  EXPECT_EQ(calls.WaitFor(5), (std::vector<TaskState>{kStarting, kRunning, kRunning, kRunning, kRunning}));
  c.Stop();
  auto records = capture->records();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    EXPECT_EQ(r.level, logging::Level::kError);
    // Only the start is compared; the text after the line break is left open.
    EXPECT_TRUE(r.message.starts_with("任务执行 panic: state=Running panic=boom\n")) << r.message;
  }
}

}  // namespace task_controller_test_cc
}  // namespace
}  // namespace runtime::taskctl
