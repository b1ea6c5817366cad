#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace util {

// Admits callers at most `limit` times in any span of `window`, and no two
// closer than window / limit, so that callers who waited together do not go
// out in one burst. Each caller acts for a user; the users who wait are
// served in turn, one admission each, so that one user's burst delays
// another user's caller by one admission per waiting user at most. A user's
// own callers go in the order they arrive. An admission counts from the
// moment its caller marks it sent, so that a caller held up between
// admission and sending cannot bunch with later ones; until then it holds
// its place in every window.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // One admission. Marking it sent starts its span; one never marked is
  // taken as sent when it ends.
  class Permit {
   public:
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&&) = delete;
    ~Permit();

    void MarkSent();
    Clock::time_point admitted() const { return admitted_; }

   private:
    friend class RateLimiter;
    Permit(RateLimiter* limiter, Clock::time_point admitted) : limiter_(limiter), admitted_(admitted) {}

    RateLimiter* limiter_;  // none once sent or moved from
    Clock::time_point admitted_;
  };

  RateLimiter(size_t limit, Clock::duration window);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Blocks until admitted, in the turn of `user`; callers without a user
  // share one turn.
  Permit Acquire(std::string_view user = {});
  // The number of admissions so far.
  uint64_t Admitted() const;

 private:
  void Sent();

  const size_t limit_;
  const Clock::duration window_;
  const Clock::duration gap_;  // between two admissions, at least
  mutable std::mutex mu_;
  std::condition_variable cv_;
  size_t unsent_ = 0;                      // admitted, not yet marked sent
  std::multiset<Clock::time_point> sent_;  // marked sent within the last window
  uint64_t next_ticket_ = 0;               // handed to each caller on arrival
  uint64_t admitted_ = 0;
  // The tickets of each user who waits, in arrival order, and those users
  // in the order of their turns, each once.
  std::map<std::string, std::deque<uint64_t>, std::less<>> waiting_;
  std::deque<std::string> turns_;
  Clock::time_point last_admitted_{};
};

}  // namespace util
