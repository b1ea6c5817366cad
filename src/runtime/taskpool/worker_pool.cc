/*
 * Runs queued items on threads that are started on demand and end when idle. Invoke admits an item
 * while busy_ is below size_, and Work takes it, runs it without the lock and gives the place
 * back. busy_ counts admitted items, queued or running, while live_ counts threads. mu_ guards
 * this state, and lifecycle_mu_ keeps Reboot and the destructor from joining at the same time.
 */
#include "runtime/taskpool/worker_pool.h"

#include <system_error>

namespace runtime::taskpool {

WorkerPool::WorkerPool(int size, std::function<void(std::any)> fn, WorkerPoolOptions options)
    : size_(size), fn_(std::move(fn)), options_(options) {}

WorkerPool::~WorkerPool() {
  std::lock_guard lifecycle(lifecycle_mu_);
  CloseAndJoin();
}

void WorkerPool::CloseAndJoin() {
  std::map<std::thread::id, std::thread> threads;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // The threads are moved out so that they can be joined without mu_, which each worker needs in
    // order to finish.
    threads.swap(threads_);
    ended_.clear();
  }
  work_cv_.notify_all();
  room_cv_.notify_all();
  for (auto& [id, thread] : threads) thread.join();
}

void WorkerPool::StartWorkerIfNeededLocked() {
  // An ended worker does nothing after it released mu_, so joining it here
  // never waits for this lock.
  for (std::thread::id id : ended_) {
    if (auto it = threads_.find(id); it != threads_.end()) {
      it->second.join();
      threads_.erase(it);
    }
  }
  ended_.clear();
  // busy_ already includes the new item: with 2 live workers, a count of 2 means one was free,
  // while 3 calls for another thread.
  if (live_ >= busy_) return;
  std::thread worker([this] { Work(); });
  threads_.emplace(worker.get_id(), std::move(worker));
  ++live_;
}

util::Status WorkerPool::Invoke(std::any arg) {
  std::unique_lock lock(mu_);
  if (closed_) return util::Fail(kErrPoolClosed);
  if (busy_ >= size_) {
    if (options_.nonblocking) return util::Fail(kErrPoolOverload);
    ++waiting_;
    room_cv_.wait(lock, [&] { return closed_ || busy_ < size_; });
    --waiting_;
    if (closed_) return util::Fail(kErrPoolClosed);
  }
  ++busy_;
  jobs_.push_back(std::move(arg));
  try {
    StartWorkerIfNeededLocked();
  } catch (const std::system_error& e) {
    // With other workers alive the item stays queued and one of them runs it later, so the call
    // still succeeds.
    if (live_ == 0) {  // nobody would ever run it
      jobs_.pop_back();
      --busy_;
      return util::Fail(std::string("start worker failed: ") + e.what());
    }
  }
  work_cv_.notify_one();
  return util::Ok();
}

void WorkerPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    // False means the idle time passed with no work. After closing, queued items are still run
    // before the worker leaves.
    if (!work_cv_.wait_for(lock, options_.idle_timeout, [&] { return closed_ || !jobs_.empty(); })) break;
    if (jobs_.empty()) break;  // closed
    std::any job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn_(std::move(job));
    lock.lock();
    --busy_;
    room_cv_.notify_one();
  }
  --live_;
  // Once the pool is closed, CloseAndJoin joins the whole map, so the id is not needed.
  if (!closed_) ended_.push_back(std::this_thread::get_id());
  exit_cv_.notify_all();
}

int WorkerPool::Running() const {
  std::lock_guard lock(mu_);
  return busy_;
}

int WorkerPool::Waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

int WorkerPool::Live() const {
  std::lock_guard lock(mu_);
  return live_;
}

util::Status WorkerPool::ReleaseTimeout(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // The pool stays closed even on a time-out; the threads are joined later by Reboot or the
  // destructor.
  closed_ = true;
  work_cv_.notify_all();
  room_cv_.notify_all();
  if (!exit_cv_.wait_for(lock, timeout, [&] { return live_ == 0; })) return util::Fail(kErrReleaseTimeout);
  return util::Ok();
}

void WorkerPool::Reboot() {
  std::lock_guard lifecycle(lifecycle_mu_);
  {
    std::lock_guard lock(mu_);
    if (!closed_) return;
  }
  CloseAndJoin();
  std::lock_guard lock(mu_);
  closed_ = false;
}

}  // namespace runtime::taskpool
