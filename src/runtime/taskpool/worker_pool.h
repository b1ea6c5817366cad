#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "util/error.h"

namespace runtime::taskpool {

inline constexpr util::ErrorId kErrPoolClosed{"池已关闭"};
inline constexpr util::ErrorId kErrPoolOverload{"worker pool overloaded: no free worker"};
inline constexpr util::ErrorId kErrReleaseTimeout{"worker pool release timed out"};

struct WorkerPoolOptions {
  // A submission that finds no free worker fails at once with
  // kErrPoolOverload instead of waiting for one.
  bool nonblocking = false;
  // A worker that found nothing to do for this long ends.
  std::chrono::milliseconds idle_timeout = std::chrono::minutes(1);
};

// Up to a fixed number of worker threads running one function, each on one
// submitted argument at a time. Workers start when submissions need them and
// end after the idle timeout, so an unused pool holds no thread. The
// function must not throw.
class WorkerPool {
 public:
  WorkerPool(int size, std::function<void(std::any)> fn, WorkerPoolOptions options);
  // Releases the pool and waits for every worker to end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  util::Status Invoke(std::any arg);

  int Cap() const { return size_; }
  // Accepted arguments not yet finished: the workers busy with one, or about to be.
  int Running() const;
  // Submitters waiting for a free worker.
  int Waiting() const;

  // Refuses further submissions and lets the workers end after their current
  // argument; fails with kErrReleaseTimeout when they take longer than
  // `timeout` (they still end later).
  util::Status ReleaseTimeout(std::chrono::milliseconds timeout);
  // Reopens a released pool, after the old workers ended.
  void Reboot();

  // Worker threads alive, busy or idle.
  int Live() const;

 private:
  // With mu_ held: starts a worker when the accepted arguments outnumber the
  // live workers, after joining the workers that ended.
  void StartWorkerIfNeededLocked();
  void CloseAndJoin();
  void Work();

  const int size_;
  const std::function<void(std::any)> fn_;
  const WorkerPoolOptions options_;

  std::mutex lifecycle_mu_;  // serialises CloseAndJoin and Reboot; taken before mu_

  mutable std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable room_cv_;
  std::condition_variable exit_cv_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> ended_;  // workers that left Work, still to be joined
  std::deque<std::any> jobs_;
  int busy_ = 0;  // accepted arguments not yet finished, queued ones included
  int waiting_ = 0;
  int live_ = 0;
  bool closed_ = false;
};

}  // namespace runtime::taskpool
