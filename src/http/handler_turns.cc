#include "http/handler_turns.h"

#include <algorithm>
#include <utility>

namespace http {

HandlerTurns::HandlerTurns(size_t threads) {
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

void HandlerTurns::Serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
    if (turns_.empty()) return;
    std::string owner = std::move(turns_.front());
    turns_.pop_front();
    auto queue = queues_.find(owner);
    std::function<void()> job = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty()) {
      queues_.erase(queue);
    } else {
      turns_.push_back(std::move(owner));
    }
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace http
