#include "util/rate_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace util {
namespace {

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

TEST(RateLimiter, ConcurrentCallersNeverExceedTheLimitInAnyWindow) {
  struct Case {
    size_t limit;
    RateLimiter::Clock::duration window;
    int callers;
    int calls_each;
  };
  const Case cases[] = {
      {35, 1s, 64, 2},     // TMDB's cap under a scan's worth of callers
      {1, 50ms, 4, 3},     // one at a time
      {5, 200ms, 16, 2},   // many more callers than the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", callers " << c.callers);
    RateLimiter limiter(c.limit, c.window);
    std::mutex mu;
    std::vector<RateLimiter::Clock::time_point> admitted;
    std::vector<std::thread> callers;
    for (int i = 0; i < c.callers; ++i) {
      callers.emplace_back([&] {
        for (int k = 0; k < c.calls_each; ++k) {
          RateLimiter::Clock::time_point at = limiter.Acquire();
          std::lock_guard lock(mu);
          admitted.push_back(at);
        }
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(admitted.size(), static_cast<size_t>(c.callers * c.calls_each));
    EXPECT_EQ(limiter.Admitted(), admitted.size());
    EXPECT_LE(MostInWindow(admitted, c.window), c.limit);
  }
}

}  // namespace
}  // namespace util
