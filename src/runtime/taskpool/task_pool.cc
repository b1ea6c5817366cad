/*
 * Counts submissions and finished runs around a worker pool. Submit raises submitted_ and hands
 * the text to Pool, whose workers call Run; Run turns the outcome into a TaskResult, queues it and
 * then raises done_. The gap between the two counters is what WaitAll, Free and the statistics
 * work from. Results have to be taken from the queue, or workers block on it and the gap stops
 * closing.
 */
#include "runtime/taskpool/task_pool.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

namespace runtime::taskpool {

std::string PoolStats::String() const {
  return fmt::format(
      "TaskPool Stats: Capacity={}, Running={}, Waiting={}, Freeing={}, Submitted={}, Completed={}, Remaining={}, "
      "Completion={:.2f}%",
      Capacity, Running, Waiting, Freeing, Submitted, Completed, Remaining, CompletionRate);
}

Option WithNonblocking(bool nonblocking) {
  return [nonblocking](WorkerPoolOptions& options) { options.nonblocking = nonblocking; };
}

Option WithIdleTimeout(std::chrono::milliseconds idle) {
  return [idle](WorkerPoolOptions& options) { options.idle_timeout = idle; };
}

TaskPool::TaskPool(int size, TaskFunc fn, size_t notification_buffer, WorkerPoolOptions options)
    : task_(std::move(fn)), notifications_(notification_buffer) {
  // Made in the body because Pool is declared before task_ and notifications_, which its callback
  // uses.
  Pool = std::make_unique<WorkerPool>(
      size, [this](std::any item) { Run(std::move(item)); }, options);
}

TaskPool::~TaskPool() {
  // Workers blocked on a full queue give up their result, so the pool can end.
  notifications_.Close();
  // Members are destroyed in reverse order of declaration, so Pool would otherwise go last, after
  // the queue and counters its workers still use.
  Pool.reset();
}

void TaskPool::Run(std::any item) {
  auto result = std::make_shared<TaskResult>();
  // The pointer form of any_cast gives null for another type instead of throwing.
  if (const std::string* data = std::any_cast<std::string>(&item)) {
    result->Data = *data;
    try {
      task_(*data);
    } catch (const util::Error& e) {
      result->Error = e;
    } catch (const std::exception& e) {
      result->Error = util::Error(e.what());
    } catch (...) {
      result->Error = util::Error("任务执行时发生panic");
    }
  } else {
    result->Error = util::Error("无效的任务数据");
  }
  result->Success = !result->Error.has_value();
  notifications_.Push(std::move(result));
  ++done_;
}

util::Status TaskPool::Submit(const std::string& data) {
  if (!Pool) return util::Fail(kErrPoolClosed);
  // Counted before the hand-over, since a fast worker could otherwise finish first and push done_
  // above submitted_; a refusal takes the count back.
  ++submitted_;
  auto status = Pool->Invoke(std::any(data));
  if (!status) {
    --submitted_;
    if (status.error().Is(kErrPoolOverload)) return util::Fail(kErrPoolFull);
    return status;
  }
  return util::Ok();
}

util::Status TaskPool::SubmitNoNotification(const std::string& data) {
  auto status = Submit(data);
  if (status) ClearNotificationChan();
  return status;
}

void TaskPool::ClearNotificationChan() {
  while (notifications_.TryPop()) {
  }
}

void TaskPool::WaitAll() { WaitAllWithContext(util::Context::Background()); }

// Taking results lets workers blocked on a full queue finish, and the short 10 ms waits let the
// loop look at the counters and the context again.
void TaskPool::WaitAllWithContext(const util::Context& ctx) {
  while (done_ != submitted_ && !ctx.Done()) notifications_.PopFor(std::chrono::milliseconds(10));
}

// Submitters still waiting for a worker count as unfinished, so the result can be negative:
// capacity 4 with 10 submitted and 4 done gives -2.
int64_t TaskPool::Free() const {
  int64_t unfinished = submitted_ - done_;
  return (Pool ? Pool->Cap() : 0) - (unfinished < 0 ? 0 : unfinished);
}

void TaskPool::Clear() {
  ClearNotificationChan();
  submitted_ = 0;
  done_ = 0;
  if (Pool) Pool->Reboot();
}

PoolStats TaskPool::GetStats() const {
  PoolStats stats;
  if (Pool) {
    stats.Capacity = Pool->Cap();
    stats.Running = Pool->Running();
    stats.Waiting = Pool->Waiting();
    stats.Freeing = stats.Capacity < 0 ? -1 : stats.Capacity - stats.Running;
  }
  stats.Submitted = submitted_;
  stats.Completed = done_;
  stats.Remaining = stats.Submitted - stats.Completed;
  // Skipped at zero submissions to avoid dividing by zero; 2 of 3 gives 66.67 when printed.
  if (stats.Submitted > 0) stats.CompletionRate = static_cast<double>(stats.Completed) / stats.Submitted * 100;
  return stats;
}

void TaskPool::PrintStats() const { std::printf("%s\n", GetStats().String().c_str()); }

util::Result<std::unique_ptr<TaskPool>> NewTaskPool(int size, TaskFunc fn, int notification_buffer,
                                                    const std::vector<Option>& options) {
  if (size <= 0) return util::Fail("池大小必须大于0");
  // Calling an empty std::function throws, so every run would fail; it is refused here instead.
  if (!fn) return util::Fail("任务函数不能为空");
  WorkerPoolOptions pool_options;
  for (const auto& option : options) option(pool_options);
  try {
    return std::make_unique<TaskPool>(size, std::move(fn), notification_buffer > 0 ? notification_buffer : size,
                                      pool_options);
  } catch (const std::system_error& e) {
    return util::Fail(std::string("create worker pool failed: ") + e.what());
  }
}

}  // namespace runtime::taskpool
