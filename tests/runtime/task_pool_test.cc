/*
 * Checks a pool that runs one task function over submitted strings and reports runs as TaskResult
 * objects on a notification queue. Taking a result also tells the test that a run has ended. Gate
 * holds a worker inside a run, so counters and refusals can be examined at a known moment: a test
 * waits for started before it looks, and opens release before it waits for the run to finish.
 * Clear resets the submit count and makes a released pool usable again.
 */
#include "runtime/taskpool/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include "support/eventually.h"

namespace runtime::taskpool {
namespace {
namespace task_pool_test_cc {

// A task function that holds every run of the item "block" until released.
struct Gate {
  // Both latches are single-use, so a Gate serves one "block" item; a second count_down would take
  // started below zero, which std::latch does not allow.
  std::latch started{1};
  std::latch release{1};
  // The function captures this, so the Gate is declared before the pool that calls it.
  TaskFunc fn() {
    return [this](const std::string& item) {
      if (item == "block") {
        started.count_down();
        release.wait();
      }
    };
  }
};

bool Eventually(const std::function<bool()>& done) {
  return testsupport::Eventually(done, std::chrono::seconds(30), std::chrono::milliseconds(5));
}

// Null after 30 seconds without a result, so callers assert the pointer before reading it.
std::shared_ptr<TaskResult> NextResult(TaskPool& pool) {
  auto result = pool.GetNotificationChan().PopFor(std::chrono::seconds(30));
  return result ? *result : nullptr;
}

TEST(TaskPool, Construction) {
  EXPECT_EQ(NewTaskPool(
                0, [](const std::string&) {}, 1)
                .error()
                .message(),
            "池大小必须大于0");
  EXPECT_EQ(NewTaskPool(
                -1, [](const std::string&) {}, 1)
                .error()
                .message(),
            "池大小必须大于0");
  EXPECT_EQ(NewTaskPool(1, nullptr, 1).error().message(), "任务函数不能为空");
  auto pool = NewTaskPool(
      3, [](const std::string&) {}, 0);
  ASSERT_TRUE(pool.has_value());
  // A buffer size of 0 falls back to the pool size, here 3; the positive size in the next check is
  // used as given.
  EXPECT_EQ((*pool)->GetNotificationChan().capacity(), 3u);
  EXPECT_EQ((*NewTaskPool(
                 3, [](const std::string&) {}, 1))
                ->GetNotificationChan()
                .capacity(),
            1u);
  // With nothing submitted the completion is shown as 0.00%, not as the result of 0 / 0, and the
  // pool still counts as completed.
  EXPECT_EQ((*pool)->GetStats().String(),
            "TaskPool Stats: Capacity=3, Running=0, Waiting=0, Freeing=3, Submitted=0, Completed=0, Remaining=0, "
            "Completion=0.00%");
  testing::internal::CaptureStdout();
  (*pool)->PrintStats();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), (*pool)->GetStats().String() + "\n");
  EXPECT_TRUE((*pool)->IsCompleted());
}

TEST(TaskPool, NonBlockingPoolRefusesWhenBusy) {
  Gate gate;
  auto pool = *NewTaskPool(1, gate.fn(), 1, {WithNonblocking(true)});
  ASSERT_TRUE(pool->Submit("block").has_value());
  gate.started.wait();
  // The only worker is held, so the pool has to refuse. A blocking pool would wait here for good,
  // because the release comes later on this same thread.
  auto refused = pool->Submit("second");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "任务池已满 无法提交");
  EXPECT_TRUE(refused.error().Is(kErrPoolFull));
  // The refused item is not counted, so only "block" remains.
  EXPECT_EQ(pool->GetSubmitCount(), 1);
  EXPECT_EQ(pool->Free(), 0);
  gate.release.count_down();
  auto result = NextResult(*pool);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Data, "block");
  EXPECT_TRUE(result->Success);
}

TEST(TaskPool, StatsWhileTheOnlyWorkerIsBusy) {
  Gate gate;
  auto pool = *NewTaskPool(1, gate.fn(), 1);
  for (const char* item : {"a", "b"}) {
    ASSERT_TRUE(pool->Submit(item).has_value());
    // Waiting for each result ensures that the run is over and empties the one-slot queue before
    // the next item.
    ASSERT_TRUE(NextResult(*pool));
  }
  ASSERT_TRUE(pool->Submit("block").has_value());
  gate.started.wait();
  // Two of three are done: 2 / 3 gives 66.67%, and one remains.
  EXPECT_EQ(pool->GetStats().String(),
            "TaskPool Stats: Capacity=1, Running=1, Waiting=0, Freeing=0, Submitted=3, Completed=2, Remaining=1, "
            "Completion=66.67%");
  gate.release.count_down();
  pool->WaitAll();
  EXPECT_TRUE(pool->IsCompleted());
  EXPECT_EQ(pool->GetDoneCount(), 3);
}

TEST(TaskPool, ResultsOfFailingRuns) {
  auto pool = *NewTaskPool(
      1,
      [](const std::string& item) {
        if (item == "error") throw util::Error("probe failed");
        // The thrown int carries no message, so the result has a fixed text, whereas the
        // util::Error above keeps its own.
        if (item == "panic") throw 42;
      },
      4);
  struct Case {
    const char* item;
    std::optional<std::string> error;
  };
  const Case cases[] = {{"ok", std::nullopt}, {"error", "probe failed"}, {"panic", "任务执行时发生panic"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(pool->Submit(c.item).has_value());
    auto result = NextResult(*pool);
    ASSERT_TRUE(result) << c.item;
    EXPECT_EQ(result->Data, c.item);
    EXPECT_EQ(result->Success, !c.error.has_value()) << c.item;
    EXPECT_EQ(result->Error ? std::optional(result->Error->message()) : std::nullopt, c.error) << c.item;
  }
  // The worker pool is public; an item that is not a text never reaches the task.
  ASSERT_TRUE(pool->Pool->Invoke(std::any(42)).has_value());
  auto invalid = NextResult(*pool);
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->Data, "");
  EXPECT_FALSE(invalid->Success);
  EXPECT_EQ(invalid->Error->message(), "无效的任务数据");
}

TEST(TaskPool, ClearReleaseAndWaits) {
  Gate gate;
  auto pool = *NewTaskPool(1, gate.fn(), 1);
  ASSERT_TRUE(pool->Submit("block").has_value());
  gate.started.wait();
  auto [ctx, cancel] = util::WithCancel(util::Context::Background());
  cancel();
  // The context is cancelled beforehand, so the return can only come from it.
  pool->WaitAllWithContext(ctx);  // returns although the run is unfinished
  EXPECT_FALSE(pool->IsCompleted());

  // Resets the count while the run is in progress. The run itself goes on, and its result still
  // arrives after the release.
  pool->Clear();
  EXPECT_EQ(pool->GetSubmitCount(), 0);
  gate.release.count_down();
  ASSERT_TRUE(NextResult(*pool));
  // The worker must be free to finish first, which is why the gate is opened above.
  ASSERT_TRUE(pool->Pool->ReleaseTimeout(std::chrono::seconds(30)).has_value());
  EXPECT_TRUE(pool->HasExcepet());

  auto refused = pool->Submit("late");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "池已关闭");
  // A submit refused by the closed pool leaves the count at 0.
  EXPECT_EQ(pool->GetSubmitCount(), 0);

  pool->Clear();  // reopens the released pool
  ASSERT_TRUE(pool->Submit("again").has_value());
  pool->WaitAll();
  EXPECT_TRUE(pool->IsCompleted());
}

TEST(TaskPool, SubmitNoNotificationDropsWaitingResults) {
  std::latch release_b(1);
  auto pool = *NewTaskPool(
      1,
      [&](const std::string& item) {
        if (item == "b") release_b.wait();
      },
      2);
  // A blocking submit waits for the free worker, so the result of "a" is
  // queued before "b" is accepted; "b" cannot finish before it is released.
  ASSERT_TRUE(pool->Submit("a").has_value());
  ASSERT_TRUE(pool->SubmitNoNotification("b").has_value());
  // "b" is still held and cannot have reported, so the queue is empty only because the waiting
  // result of "a" was dropped.
  EXPECT_EQ(pool->GetNotificationChan().size(), 0u);
  release_b.count_down();
  // "b" still reports its own result; the drop concerns only what was waiting before.
  auto result = NextResult(*pool);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Data, "b");
}

TEST(TaskPool, WorkersStartOnDemandAndEndWhenIdle) {
  struct Case {
    int size;
    bool nonblocking;
    int items;  // per round; a non-blocking pool takes one at a time
  };
  // The second case has seven items for three workers, so its submits have to wait for workers to
  // become free.
  const Case cases[] = {{1, true, 1}, {3, false, 7}};
  for (const Case& c : cases) {
    std::atomic<int> runs = 0;
    // Room for both rounds' results: WaitAll may return before it has taken
    // the last ones, and nothing else reads them here.
    auto pool = *NewTaskPool(c.size, [&](const std::string&) { ++runs; }, 2 * c.items,
                             {WithNonblocking(c.nonblocking), WithIdleTimeout(std::chrono::milliseconds(10))});
    EXPECT_EQ(pool->Pool->Live(), 0) << c.size;
    // The second round needs workers again after the first ones ended.
    for (int round = 1; round <= 2; ++round) {
      for (int i = 0; i < c.items; ++i) ASSERT_TRUE(pool->Submit("item").has_value()) << c.size;
      pool->WaitAll();
      // The counter runs across both rounds: 7 items give 7 and then 14.
      EXPECT_EQ(runs, c.items * round) << c.size;
      EXPECT_LE(pool->Pool->Live(), c.size);
      // Idle workers end after about 10 ms, at a moment the test cannot fix, so the count is
      // polled.
      EXPECT_TRUE(Eventually([&] { return pool->Pool->Live() == 0; })) << c.size << " round " << round;
    }
    EXPECT_EQ(pool->GetStats().Running, 0);
  }
}

}  // namespace task_pool_test_cc
}  // namespace
}  // namespace runtime::taskpool
