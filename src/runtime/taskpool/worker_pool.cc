#include "runtime/taskpool/worker_pool.h"

namespace runtime::taskpool {

WorkerPool::WorkerPool(int size, std::function<void(std::any)> fn, WorkerPoolOptions options)
    : size_(size), fn_(std::move(fn)), options_(options) {
  std::lock_guard lifecycle(lifecycle_mu_);
  try {
    StartWorkers();
  } catch (...) {
    CloseAndJoin();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  std::lock_guard lifecycle(lifecycle_mu_);
  CloseAndJoin();
}

void WorkerPool::CloseAndJoin() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  work_cv_.notify_all();
  room_cv_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void WorkerPool::StartWorkers() {
  {
    std::lock_guard lock(mu_);
    live_ = size_;
  }
  for (int i = 0; i < size_; ++i) threads_.emplace_back([this] { Work(); });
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
  work_cv_.notify_one();
  return util::Ok();
}

void WorkerPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    work_cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) break;
    std::any job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn_(std::move(job));
    lock.lock();
    --busy_;
    room_cv_.notify_one();
  }
  --live_;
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

util::Status WorkerPool::ReleaseTimeout(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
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
  {
    std::lock_guard lock(mu_);
    closed_ = false;
  }
  StartWorkers();
}

}  // namespace runtime::taskpool
