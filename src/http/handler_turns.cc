#include "http/handler_turns.h"

#include <algorithm>
#include <utility>

namespace http {

HandlerTurns::HandlerTurns(size_t threads, size_t per_owner) : per_owner_(std::max<size_t>(1, per_owner)) {
  threads = std::max<size_t>(1, threads);
  threads_.reserve(threads);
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
    std::deque<std::function<void()>>& queue = queues_[owner];
    if (queue.empty()) turns_.push_back(owner);
    queue.push_back(std::move(job));
  }
  ready_.notify_one();
}

std::deque<std::string>::iterator HandlerTurns::NextTurn() {
  return std::find_if(turns_.begin(), turns_.end(), [this](const std::string& owner) {
    auto running = running_.find(owner);
    return running == running_.end() || running->second < per_owner_;
  });
}

void HandlerTurns::Serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [this] { return (stopping_ && turns_.empty()) || NextTurn() != turns_.end(); });
    auto turn = NextTurn();
    if (turn == turns_.end()) return;
    std::string owner = std::move(*turn);
    turns_.erase(turn);
    auto queue = queues_.find(owner);
    std::function<void()> job = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty()) {
      queues_.erase(queue);
    } else {
      turns_.push_back(owner);
    }
    ++running_[owner];
    lock.unlock();
    job();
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
