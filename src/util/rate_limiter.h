#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace util {

// Admits callers at most `limit` times in any span of `window`, in the order
// they arrive: a caller over the limit waits until the oldest of the last
// `limit` admissions has left the window.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(size_t limit, Clock::duration window);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Blocks until admitted; answers the time of the admission.
  Clock::time_point Acquire();
  // The number of admissions so far.
  uint64_t Admitted() const;

 private:
  const size_t limit_;
  const Clock::duration window_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Clock::time_point> recent_;  // the last `limit_` admissions, oldest first
  uint64_t next_ticket_ = 0;              // handed to each caller on arrival
  uint64_t serving_ = 0;                  // the ticket whose turn it is
};

}  // namespace util
