/*
 * Hands out permits under one mutex and one condition variable shared by all waiters. Acquire
 * queues a ticket, waits until its user has the front turn and the ticket is that user's first,
 * then waits for the gap and a free place. The permit's MarkSent, or its destructor, moves the
 * admission from the unsent count to the sent times and wakes the waiters.
 */
#include "util/rate_limiter.h"

#include <algorithm>

namespace util {

RateLimiter::Permit::Permit(Permit&& other) noexcept : limiter_(other.limiter_), admitted_(other.admitted_) {
  other.limiter_ = nullptr;
}

RateLimiter::Permit::~Permit() { MarkSent(); }

void RateLimiter::Permit::MarkSent() {
  if (limiter_ == nullptr) return;
  limiter_->Sent();
  limiter_ = nullptr;
}

// A limit of 0 counts as 1; limit 4 with a window of one second gives a gap of 250 ms.
RateLimiter::RateLimiter(size_t limit, Clock::duration window)
    : limit_(std::max<size_t>(limit, 1)), window_(window), gap_(window / static_cast<int64_t>(limit_)) {}

RateLimiter::Permit RateLimiter::Acquire(std::string_view user) {
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  auto [mine, first] = waiting_.try_emplace(std::string(user));
  mine->second.push_back(ticket);
  if (first) turns_.push_back(mine->first);
  cv_.wait(lock, [&] { return turns_.front() == user && mine->second.front() == ticket; });
  Clock::time_point now;
  for (;;) {
    now = Clock::now();
    while (!sent_.empty() && *sent_.begin() + window_ <= now) sent_.erase(sent_.begin());
    if (now < last_admitted_ + gap_) {
      cv_.wait_until(lock, last_admitted_ + gap_);
      continue;
    }
    if (unsent_ + sent_.size() < limit_) break;
    // Full: a place frees when the oldest sent leaves the window, and no
    // sooner than one of the unsent is sent.
    if (sent_.empty()) {
      cv_.wait(lock);
    } else {
      cv_.wait_until(lock, *sent_.begin() + window_);
    }
  }
  ++unsent_;
  ++admitted_;
  last_admitted_ = now;
  mine->second.pop_front();
  turns_.pop_front();
  // A user with more callers goes behind the others: with A waiting twice and B once, the turns
  // run A, B, A.
  if (mine->second.empty()) {
    waiting_.erase(mine);
  } else {
    turns_.push_back(std::string(user));
  }
  lock.unlock();
  cv_.notify_all();
  return Permit(this, now);
}

void RateLimiter::Sent() {
  {
    std::lock_guard lock(mu_);
    --unsent_;
    sent_.insert(Clock::now());
  }
  cv_.notify_all();
}

uint64_t RateLimiter::Admitted() const {
  std::lock_guard lock(mu_);
  return admitted_;
}

}  // namespace util
