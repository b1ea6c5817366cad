/*
 * Runs each connection's task on a detached thread, which goes on to take waiting tasks before it
 * ends. The counts and the queue share one mutex, and shutdown waits on them because detached
 * threads cannot be joined.
 */
#include "http/connection_threads.h"

#include <thread>

namespace http {

namespace {

thread_local bool refusing = false;

}  // namespace

// At least one thread, or tasks would queue with no worker to take them.
ConnectionThreads::ConnectionThreads(size_t max_threads, size_t max_waiting)
    : max_threads_(max_threads == 0 ? 1 : max_threads), max_waiting_(max_waiting) {}

bool ConnectionThreads::Refusing() { return refusing; }

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  if (running_ >= max_threads_) {
    if (pending_.size() < max_waiting_) {
      pending_.push_back(std::move(fn));
      return;
    }
    // The task runs without the lock, which finishing workers need.
    lock.unlock();
    refusing = true;
    fn();
    refusing = false;
    return;
  }
  ++running_;
  std::thread(&ConnectionThreads::Run, this, std::move(fn)).detach();
}

void ConnectionThreads::Run(std::function<void()> fn) {
  while (true) {
    fn();
    // One lock covers the empty check and the decrement, so enqueue cannot queue a task behind a
    // worker that is about to leave.
    std::lock_guard lock(mu_);
    if (pending_.empty()) {
      --running_;
      idle_.notify_all();
      return;
    }
    fn = std::move(pending_.front());
    pending_.pop_front();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return running_ == 0 && pending_.empty(); });
}

}  // namespace http
