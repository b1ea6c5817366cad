#include "util/rate_limiter.h"

#include <algorithm>

namespace util {

RateLimiter::RateLimiter(size_t limit, Clock::duration window) : limit_(std::max<size_t>(limit, 1)), window_(window) {}

RateLimiter::Clock::time_point RateLimiter::Acquire() {
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket; });
  Clock::time_point now = Clock::now();
  while (recent_.size() == limit_ && now < recent_.front() + window_) {
    cv_.wait_until(lock, recent_.front() + window_);
    now = Clock::now();
  }
  if (recent_.size() == limit_) recent_.pop_front();
  recent_.push_back(now);
  ++serving_;
  lock.unlock();
  cv_.notify_all();
  return now;
}

uint64_t RateLimiter::Admitted() const {
  std::lock_guard lock(mu_);
  return serving_;
}

}  // namespace util
