#include "http/handler_turns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace http {
namespace {
namespace handler_turns_test_cc {

// The order in which one thread runs the queued jobs of several owners,
// queued while it is busy with a first job: each case lists the owners of
// the jobs in the order they are queued.
TEST(HandlerTurns, OwnersTakeTurnsWhateverTheOrderOfQueueing) {
  struct Case {
    std::vector<std::string> queued;
    std::vector<std::string> run;
  };
  const Case cases[] = {
      {{"a", "a", "a", "b"}, {"a", "b", "a", "a"}},
      {{"a", "a", "b", "b", "c"}, {"a", "b", "c", "a", "b"}},
      {{"", "", "u1"}, {"", "u1", ""}},
      {{"a"}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.queued));
    std::vector<std::string> run;
    std::mutex mu;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    {
      HandlerTurns turns(1, 1);
      turns.Run("first", [&] {
        busy.set_value();
        released.wait();
      });
      busy.get_future().wait();
      for (const std::string& owner : c.queued) {
        turns.Run(owner, [&, owner] {
          std::lock_guard lock(mu);
          run.push_back(owner);
        });
      }
      release.set_value();
    }
    EXPECT_EQ(run, c.run);
  }
}

TEST(HandlerTurns, JobsOfOneOwnerKeepTheirOrder) {
  std::vector<int> run;
  {
    HandlerTurns turns(1, 1);
    for (int i = 0; i < 100; ++i) turns.Run("a", [&run, i] { run.push_back(i); });
  }
  ASSERT_EQ(run.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(run[i], i);
}

TEST(HandlerTurns, EveryThreadServes) {
  constexpr int kThreads = 4;
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  {
    HandlerTurns turns(kThreads, kThreads);
    // Each job waits until all are running at once: only kThreads threads
    // serving together let them finish.
    for (int i = 0; i < kThreads; ++i) {
      turns.Run("a", [&] {
        std::unique_lock lock(mu);
        ++waiting;
        cv.notify_all();
        cv.wait(lock, [&] { return waiting == kThreads; });
      });
    }
  }
  EXPECT_EQ(waiting, kThreads);
}

// Jobs of one owner that wait leave the threads beyond its share to the
// others: another owner's job runs while they wait, and no more of them run
// at once than the share.
TEST(HandlerTurns, OneOwnerRunsOnItsShareOfTheThreadsAtMost) {
  constexpr size_t kThreads = 4;
  constexpr size_t kShare = 2;
  std::mutex mu;
  std::condition_variable changed;
  size_t running = 0;
  size_t most = 0;
  bool released = false;
  std::promise<void> other_ran;
  {
    HandlerTurns turns(kThreads, kShare);
    for (size_t i = 0; i < 3 * kThreads; ++i) {
      turns.Run("waiting", [&] {
        std::unique_lock lock(mu);
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
        --running;
      });
    }
    turns.Run("other", [&] { other_ran.set_value(); });
    EXPECT_EQ(other_ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the other owner's job waited behind the waiting ones";
    std::unique_lock lock(mu);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == kShare; });
    released = true;
    changed.notify_all();
  }
  EXPECT_EQ(most, kShare);
}

// While the one thread is busy: an owner's waiting jobs are bounded, not
// another owner's; a withdrawn job frees its place and never runs, and one
// that has started cannot be withdrawn.
TEST(HandlerTurns, WaitingJobsAreBoundedAndMayBeWithdrawn) {
  std::vector<std::string> run;
  std::mutex mu;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  auto record = [&](const std::string& name) {
    return [&, name] {
      std::lock_guard lock(mu);
      run.push_back(name);
    };
  };
  {
    HandlerTurns turns(1, 1, 2);
    std::optional<HandlerTurns::Ticket> first = turns.TryRun("a", [&] {
      busy.set_value();
      released.wait();
    });
    ASSERT_TRUE(first);
    busy.get_future().wait();
    std::optional<HandlerTurns::Ticket> a1 = turns.TryRun("a", record("a1"));
    EXPECT_TRUE(turns.TryRun("a", record("a2")));
    EXPECT_FALSE(turns.TryRun("a", record("a3")));
    EXPECT_TRUE(turns.TryRun("b", record("b1")));
    EXPECT_FALSE(turns.Withdraw("a", first->number));
    ASSERT_TRUE(a1);
    EXPECT_TRUE(a1->waits);
    EXPECT_TRUE(turns.Withdraw("a", a1->number));
    EXPECT_FALSE(turns.Withdraw("a", a1->number));
    EXPECT_TRUE(turns.TryRun("a", record("a4")));
    release.set_value();
  }
  EXPECT_EQ(run, (std::vector<std::string>{"a2", "b1", "a4"}));
}

}  // namespace handler_turns_test_cc
}  // namespace
}  // namespace http
