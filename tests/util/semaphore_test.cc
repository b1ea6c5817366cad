/*
 * Checks the counting semaphore and its move-only style turn object with real threads. Callers
 * race for places while atomics record how many hold one at once; contexts that are cancelled or
 * timed out then show how a wait ends. The turn test keeps no count of its own: it learns whether
 * a place is free by trying to take one briefly.
 */
#include "util/semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace util {
namespace {
namespace semaphore_test_cc {

using namespace std::chrono_literals;

TEST(Semaphore, HoldersNeverExceedTheCount) {
  struct Case {
    size_t count;
    int callers;
  } cases[] = {{1, 6}, {4, 16}, {8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << ", callers " << c.callers);
    Semaphore semaphore(c.count);
    std::atomic<int> holding = 0, most = 0, admitted = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < c.callers; ++i) {
      callers.emplace_back([&] {
        if (!semaphore.Acquire(Context::Background())) return;
        ++admitted;
        int now = ++holding;
        // A failed exchange reloads seen, so the loop ends once most is at least now; a thread
        // with now 2 can't overwrite a recorded 3.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Keeps the place occupied so that callers overlap; otherwise threads could run one by one
        // and never press against the count.
        std::this_thread::sleep_for(5ms);
        // Must come before Release: a caller let in first would raise holding to 5 with a count of
        // 4.
        --holding;
        semaphore.Release();
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(admitted, c.callers);
    EXPECT_LE(most, static_cast<int>(c.count));
  }
}

// A waiter whose context ends leaves the line with the context's error, and
// the place it waited for goes to the next caller.
TEST(Semaphore, EndedContextStopsTheWaitAndLeavesTheLine) {
  Semaphore semaphore(1);
  ASSERT_TRUE(semaphore.Acquire(Context::Background()));

  CancellableContext waiting = WithCancel(Context::Background());
  Status gave_up;
  std::thread waiter([&] { gave_up = semaphore.Acquire(waiting.ctx); });
  // The cancel may land before or during the wait. Acquire must fail either way, since the only
  // place is still held.
  waiting.cancel();
  waiter.join();
  ASSERT_FALSE(gave_up);
  EXPECT_TRUE(gave_up.error().Is(kErrCanceled));

  CancellableContext ended = WithCancel(Context::Background());
  ended.cancel();
  EXPECT_FALSE(semaphore.Acquire(ended.ctx));

  semaphore.Release();
  // This context never ends, so a place lost to an abandoned wait would hang the test here.
  EXPECT_TRUE(semaphore.Acquire(Context::Background()));
}

TEST(SemaphoreTurn, AssigningATurnGivesBackThePlaceHeldBefore) {
  Semaphore semaphore(2);
  // Whether a place is free: a short wait for one, given back at once.
  auto place_free = [&] {
    CancellableContext brief = WithTimeout(Context::Background(), 50ms);
    // The temporary result is destroyed on return, which gives a taken place back.
    return SemaphoreTurn::Take(semaphore, brief.ctx).has_value();
  };
  Result<SemaphoreTurn> first = SemaphoreTurn::Take(semaphore, Context::Background());
  Result<SemaphoreTurn> second = SemaphoreTurn::Take(semaphore, Context::Background());
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(place_free());

  *first = std::move(*second);
  EXPECT_TRUE(place_free()) << "the place the first turn held is given back";
  // Bounded so that a place not given back fails the test instead of blocking it forever.
  CancellableContext bounded = WithTimeout(Context::Background(), 5s);
  Result<SemaphoreTurn> third = SemaphoreTurn::Take(semaphore, bounded.ctx);
  ASSERT_TRUE(third);
  *second = std::move(*third);
  // first and second now hold both places. Had the emptied second released one on assignment, a
  // third caller would get in.
  EXPECT_FALSE(place_free()) << "a moved-from turn gives back nothing when assigned to";
}

}  // namespace semaphore_test_cc
}  // namespace
}  // namespace util
