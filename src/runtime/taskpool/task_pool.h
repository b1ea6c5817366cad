#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/taskpool/worker_pool.h"
#include "util/bounded_queue.h"
#include "util/context.h"
#include "util/error.h"

namespace runtime::taskpool {

inline constexpr util::ErrorId kErrPoolFull{"任务池已满 无法提交"};

using TaskFunc = std::function<void(const std::string&)>;

struct TaskResult {
  std::string Data;  // empty when the item was not a text
  bool Success = false;
  std::optional<util::Error> Error;
};

struct PoolStats {
  int64_t Capacity = 0;
  int64_t Running = 0;
  int64_t Waiting = 0;
  int64_t Freeing = 0;
  int64_t Submitted = 0;
  int64_t Completed = 0;
  int64_t Remaining = 0;
  double CompletionRate = 0;

  // "TaskPool Stats: Capacity=1, ..., Completion=66.67%".
  std::string String() const;
};

using Option = std::function<void(WorkerPoolOptions&)>;
Option WithNonblocking(bool nonblocking);
// How long an idle worker waits for work before it ends (a minute unless set).
Option WithIdleTimeout(std::chrono::milliseconds idle);

// Runs one task function over submitted texts on a bounded worker pool and
// reports every run as a TaskResult on a bounded notification queue. A worker
// waits while that queue is full and counts its run as done only after it
// queued the result, so the owner must keep taking results.
class TaskPool {
 public:
  // Use NewTaskPool, which checks the arguments.
  TaskPool(int size, TaskFunc fn, size_t notification_buffer, WorkerPoolOptions options);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Fails with kErrPoolFull when non-blocking and every worker is busy, and
  // with the worker pool's own refusal (kErrPoolClosed once released).
  util::Status Submit(const std::string& data);
  // Submit, then drop the results waiting at that moment.
  util::Status SubmitNoNotification(const std::string& data);

  util::BoundedQueue<std::shared_ptr<TaskResult>>& GetNotificationChan() { return notifications_; }
  void ClearNotificationChan();

  // Wait until every accepted submission has finished, taking and dropping
  // results meanwhile; the second returns early when the context ends.
  void WaitAll();
  void WaitAllWithContext(const util::Context& ctx);

  bool IsCompleted() const { return done_ == submitted_; }
  // Only after Clear while runs were under way.
  bool HasExcepet() const { return done_ > submitted_; }
  int64_t GetSubmitCount() const { return submitted_; }
  int64_t GetDoneCount() const { return done_; }
  int64_t Free() const;

  // Empties the notification queue, zeroes both counters and reopens a
  // released worker pool.
  void Clear();
  PoolStats GetStats() const;
  void PrintStats() const;

  // Public so that the owner can release it with a time-out.
  std::unique_ptr<WorkerPool> Pool;

 private:
  void Run(std::any item);

  TaskFunc task_;
  util::BoundedQueue<std::shared_ptr<TaskResult>> notifications_;
  std::atomic<int64_t> submitted_ = 0;
  std::atomic<int64_t> done_ = 0;
};

// Fails with "池大小必须大于0" or "任务函数不能为空". A notification buffer of 0
// or less makes the queue as large as the pool.
util::Result<std::unique_ptr<TaskPool>> NewTaskPool(int size, TaskFunc fn, int notification_buffer,
                                                    const std::vector<Option>& options = {});

}  // namespace runtime::taskpool
