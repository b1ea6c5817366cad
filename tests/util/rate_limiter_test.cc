#include "util/rate_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace util {
namespace {
namespace rate_limiter_test_cc {

using namespace std::chrono_literals;

// The most admissions inside any span of `window`; a span holding the most
// begins at an admission.
size_t MostInWindow(std::vector<RateLimiter::Clock::time_point> times, RateLimiter::Clock::duration window) {
  std::sort(times.begin(), times.end());
  size_t most = 0;
  for (size_t first = 0, last = 0; last < times.size(); ++last) {
    while (times[last] - times[first] >= window) ++first;
    most = std::max(most, last - first + 1);
  }
  return most;
}

// Each caller marks its admission sent after a lag of its own, (caller % 4)
// steps, as a request held up before it leaves; the times it sends at keep
// the limit as well as the admissions do, and admissions come evenly spaced.
TEST(RateLimiter, ConcurrentCallersNeverExceedTheLimitInAnyWindow) {
  struct Case {
    size_t limit;
    RateLimiter::Clock::duration window;
    int callers;
    int calls_each;
    RateLimiter::Clock::duration lag_step;
  };
  const Case cases[] = {
      {35, 1s, 64, 2, 0ms},     // TMDB's cap under a scan's worth of callers
      {1, 50ms, 4, 3, 0ms},     // one at a time
      {5, 200ms, 16, 2, 0ms},   // many more callers than the limit
      {5, 200ms, 16, 2, 60ms},  // held up for up to most of a window
      {1, 50ms, 4, 3, 40ms},    // one at a time, each held up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", callers " << c.callers << ", lag step "
                                      << std::chrono::duration<double>(c.lag_step).count() << " s");
    RateLimiter limiter(c.limit, c.window);
    std::mutex mu;
    std::vector<RateLimiter::Clock::time_point> admitted, sent;
    std::vector<std::thread> callers;
    for (int i = 0; i < c.callers; ++i) {
      callers.emplace_back([&, i] {
        for (int k = 0; k < c.calls_each; ++k) {
          RateLimiter::Permit permit = limiter.Acquire();
          std::this_thread::sleep_for((i % 4) * c.lag_step);
          std::lock_guard lock(mu);
          admitted.push_back(permit.admitted());
          sent.push_back(RateLimiter::Clock::now());
          permit.MarkSent();
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(admitted.size(), static_cast<size_t>(c.callers * c.calls_each));
    EXPECT_EQ(limiter.Admitted(), admitted.size());
    EXPECT_LE(MostInWindow(admitted, c.window), c.limit);
    EXPECT_LE(MostInWindow(sent, c.window), c.limit);
    std::sort(admitted.begin(), admitted.end());
    for (size_t i = 1; i < admitted.size(); ++i) {
      ASSERT_GE(admitted[i] - admitted[i - 1], c.window / static_cast<int64_t>(c.limit)) << "admission " << i;
    }
  }
}

// An admission that is never marked counts as sent when it ends: the next
// caller waits a whole window after that.
TEST(RateLimiter, PermitEndedUnsentHoldsItsPlaceUntilThen) {
  RateLimiter limiter(1, 50ms);
  RateLimiter::Clock::time_point ended;
  {
    RateLimiter::Permit first = limiter.Acquire();
    RateLimiter::Permit moved = std::move(first);
    std::this_thread::sleep_for(80ms);
    ended = RateLimiter::Clock::now();
  }
  RateLimiter::Permit second = limiter.Acquire();
  EXPECT_GE(second.admitted(), ended + 50ms);
  EXPECT_EQ(limiter.Admitted(), 2u);
}

// Users who wait are served in turn: a caller that arrives while other
// users' bursts wait is admitted within one admission per waiting user,
// whatever the size of the bursts, and bursts that wait together alternate.
TEST(RateLimiter, WaitingUsersAreServedInTurn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> bursts;  // user, callers; all waiting first
    std::string late;                                 // the user of one caller that comes last
  };
  const Case cases[] = {
      {"one burst", {{"u1", 24}}, "u2"},
      {"two bursts", {{"u1", 24}, {"u3", 24}}, "u2"},
      {"a burst of callers without user", {{"", 24}}, "u2"},
      {"a burst of a user, a caller without user", {{"u1", 24}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RateLimiter limiter(1, 20ms);
    std::mutex mu;
    std::vector<std::string> order;  // the users in the order of their admissions
    std::atomic<size_t> arrived{0};
    auto call = [&](const std::string& user) {
      ++arrived;
      RateLimiter::Permit permit = limiter.Acquire(user);
      std::lock_guard lock(mu);
      order.push_back(user);
    };
    std::vector<std::thread> callers;
    size_t waiting = 0;
    for (const auto& [user, count] : c.bursts) {
      for (int i = 0; i < count; ++i) callers.emplace_back(call, user);
      waiting += count;
    }
    while (arrived < waiting || limiter.Admitted() < 2) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // the last to arrive are in their queue
    uint64_t late_arrived = 0;
    callers.emplace_back([&] {
      late_arrived = limiter.Admitted();
      call(c.late);
    });
    for (std::thread& caller : callers) caller.join();

    ASSERT_EQ(order.size(), waiting + 1);
    const size_t late_at = std::find(order.begin() + late_arrived, order.end(), c.late) - order.begin();
    // One more for an admission between the count and the caller's arrival.
    EXPECT_LE(late_at - late_arrived, c.bursts.size() + 1) << "admitted after " << late_at - late_arrived << " others";
    if (c.bursts.size() == 2) {
      for (size_t i = late_arrived; i < late_arrived + 16; ++i) EXPECT_NE(order[i], order[i + 1]) << "admission " << i;
    }
  }
}

}  // namespace rate_limiter_test_cc
}  // namespace
}  // namespace util
