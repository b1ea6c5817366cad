/*
 * Checks the gate that bounds how many passes run at once: where its limit comes from, who gets a
 * freed slot, and what an ended context does to a wait. A slot belongs to the object that Acquire
 * returns, and resetting that object frees it for the next in line. The threaded tests use short
 * sleeps to fix the order in which waiters queue, so shortening them can make the order uncertain.
 */
#include "medialib/runtime/pass_slots.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace medialib::runner {
namespace {
namespace pass_slots_test_cc {

using namespace std::chrono_literals;

TEST(PassSlotsTest, TheLimitComesFromTheEnvironmentOrTheCores) {
  // hardware_concurrency may return 0 when the count is unknown, and a limit of 0 would let no
  // pass run.
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const struct {
    const char* value;
    // Values from 1 to 1024 count, with blanks around them ignored. Anything else falls back to
    // the cores instead of being clamped: "1025" gives the core count, not 1024.
    int limit;
  } cases[] = {{"3", 3},        {" 1 ", 1},    {"1024", 1024}, {"0", cores},
               {"1025", cores}, {"-2", cores}, {"two", cores}, {"", cores}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("ZEQ_MOVIE_MAX_PASSES", c.value, 1);
    EXPECT_EQ(MaxPassesFromEnv(), c.limit);
  }
  unsetenv("ZEQ_MOVIE_MAX_PASSES");
  EXPECT_EQ(MaxPassesFromEnv(), cores);
}

// Passes beyond the limit wait, and take the slots in the order they came.
TEST(PassSlotsTest, WaitersTakeFreedSlotsInOrderOfArrival) {
  // One slot, so that each waiter holds it alone and the order it records
  // is the order of the hand-over.
  PassSlots slots(1);
  auto first = slots.Acquire(util::Context::Background());
  ASSERT_TRUE(first);

  std::mutex mu;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      auto slot = slots.Acquire(util::Context::Background());
      ASSERT_TRUE(slot);
      std::lock_guard lock(mu);
      order.push_back(i);
    });
    // Each waiter queues before the next one starts.
    std::this_thread::sleep_for(50ms);
  }
  {
    std::lock_guard lock(mu);
    EXPECT_TRUE(order.empty()) << "no slot was free";
  }
  first.reset();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(PassSlotsTest, AWaitEndedByItsContextGivesNoSlotAndKeepsTheQueueMoving) {
  PassSlots slots(1);
  auto held = slots.Acquire(util::Context::Background());
  ASSERT_TRUE(held);
  util::CancellableContext cancelled = util::WithCancel(util::Context::Background());
  std::optional<PassSlots::Slot> given;
  bool answered = false;
  std::thread waiter([&] {
    given = slots.Acquire(cancelled.ctx);
    answered = true;
  });
  std::optional<PassSlots::Slot> later;
  std::thread next([&] {
    std::this_thread::sleep_for(50ms);
    later = slots.Acquire(util::Context::Background());
  });
  // By now the first thread waits in front and the second, which started 50 ms later, behind it.
  // The cancel therefore takes away the head of the queue while the slot is still held.
  std::this_thread::sleep_for(100ms);
  cancelled.cancel();
  waiter.join();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(given);
  held.reset();
  next.join();
  EXPECT_TRUE(later) << "the one behind the cancelled waiter gets the slot";

  util::CancellableContext ended = util::WithCancel(util::Context::Background());
  ended.cancel();
  // Frees the slot, so that the refusal below can come only from the ended context.
  later.reset();
  EXPECT_FALSE(slots.Acquire(ended.ctx)) << "an ended context gets none even with a slot free";
}

}  // namespace pass_slots_test_cc
}  // namespace
}  // namespace medialib::runner
