/*
 * Queues jobs per owner and runs them on worker threads in rotation. Run and TryRun add a job
 * under mu_ and wake a thread; Serve takes one job from the next eligible owner and runs it
 * unlocked. An owner stands in turns_ exactly once while it has an entry in queues_, so code that
 * empties or creates a queue must update both.
 */
#include "http/handler_turns.h"

#include <algorithm>
#include <utility>

namespace http {

HandlerTurns::HandlerTurns(size_t threads, size_t per_owner, size_t max_waiting)
    : per_owner_(std::max<size_t>(1, per_owner)), max_waiting_(max_waiting) {
  threads = std::max<size_t>(1, threads);
  threads_.reserve(threads);
  // Threads start in the body, when every member they use is initialized.
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

HandlerTurns::~HandlerTurns() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void HandlerTurns::Run(const std::string& owner, std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    Queue(owner, std::move(job));
  }
  ready_.notify_one();
}

std::optional<HandlerTurns::Ticket> HandlerTurns::TryRun(const std::string& owner, std::function<void()> job) {
  Ticket ticket;
  {
    std::lock_guard lock(mu_);
    auto queue = queues_.find(owner);
    const size_t waiting = queue == queues_.end() ? 0 : queue->second.size();
    if (waiting >= max_waiting_) return std::nullopt;
    auto running = running_.find(owner);
    // Judged before the job is queued, so it does not count itself. Jobs already queued lay claim
    // to idle threads: with two idle and two queued, a third waits.
    ticket.waits = waiting > 0 || queued_ >= idle_ || (running != running_.end() && running->second >= per_owner_);
    ticket.number = Queue(owner, std::move(job));
  }
  ready_.notify_one();
  return ticket;
}

bool HandlerTurns::Withdraw(const std::string& owner, uint64_t job) {
  // Declared before the lock so that it is destroyed after mu_ is released: what the job captured
  // may run destructors that take time or call back here.
  std::function<void()> dropped;
  std::lock_guard lock(mu_);
  auto queue = queues_.find(owner);
  if (queue == queues_.end()) return false;
  auto it = std::find_if(queue->second.begin(), queue->second.end(), [job](const Job& j) { return j.number == job; });
  if (it == queue->second.end()) return false;
  dropped = std::move(it->run);
  queue->second.erase(it);
  --queued_;
  if (queue->second.empty()) {
    queues_.erase(queue);
    turns_.erase(std::find(turns_.begin(), turns_.end(), owner));
  }
  return true;
}

uint64_t HandlerTurns::Queue(const std::string& owner, std::function<void()> job) {
  std::deque<Job>& queue = queues_[owner];
  if (queue.empty()) turns_.push_back(owner);
  queue.push_back(Job{++numbered_, std::move(job)});
  ++queued_;
  return numbered_;
}

std::deque<std::string>::iterator HandlerTurns::NextTurn() {
  // An owner at its limit is passed over but keeps its place in the rotation.
  return std::find_if(turns_.begin(), turns_.end(), [this](const std::string& owner) {
    auto running = running_.find(owner);
    return running == running_.end() || running->second < per_owner_;
  });
}

void HandlerTurns::Serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return (stopping_ && turns_.empty()) || NextTurn() != turns_.end(); });
    --idle_;
    auto turn = NextTurn();
    // The wait ends without a turn only when stopping with no jobs queued.
    if (turn == turns_.end()) return;
    std::string owner = std::move(*turn);
    turns_.erase(turn);
    auto queue = queues_.find(owner);
    std::function<void()> job = std::move(queue->second.front().run);
    queue->second.pop_front();
    --queued_;
    if (queue->second.empty()) {
      queues_.erase(queue);
    } else {
      // Going to the back makes the rotation: with three jobs of A and one of B, a single thread
      // runs A, B, A, A.
      turns_.push_back(owner);
    }
    // Counted before unlocking, so no other thread can start a job of this owner beyond
    // per_owner_.
    ++running_[owner];
    lock.unlock();
    job();
    // Frees the job's captures while the lock is still released.
    job = nullptr;
    lock.lock();
    auto running = running_.find(owner);
    if (--running->second == 0) running_.erase(running);
    // A turn this owner's jobs were kept from may be taken now; once the
    // last job is over, threads that wait for the stop may end.
    if (stopping_ && turns_.empty()) {
      ready_.notify_all();
    } else if (queues_.contains(owner)) {
      ready_.notify_one();
    }
  }
}

}  // namespace http
