#include "http/handler_turns.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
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
      HandlerTurns turns(1);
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
    HandlerTurns turns(1);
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
    HandlerTurns turns(kThreads);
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

}  // namespace handler_turns_test_cc
}  // namespace
}  // namespace http
