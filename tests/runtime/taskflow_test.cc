/*
 * Checks a queue of task ids and a helper that starts a controller at most once. An id enters
 * through Append or Prepend, is handed out by Next and stays pending until Ack or Remove; while
 * pending it is not queued again by Append. Optional hooks refill the queue when nothing is
 * pending and veto ids as they are handed out.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>

#include "runtime/taskflow/queue_task_source.h"
#include "runtime/taskflow/start_if_not_started.h"

namespace runtime::taskflow {
namespace {
namespace taskflow_test_cc {

std::string NextOrNone(QueueTaskSource& s) { return s.Next().value_or("<none>"); }

TEST(QueueTaskSource, PendingIdsAreQueuedOnce) {
  QueueTaskSource s({});
  s.Append("x");
  s.Append("x");
  EXPECT_EQ(NextOrNone(s), "x");
  s.Append("x");  // still pending until acknowledged
  EXPECT_EQ(NextOrNone(s), "<none>");
  EXPECT_TRUE(s.HasPending());
  s.Ack("x");
  EXPECT_FALSE(s.HasPending());
  s.Append("x");
  EXPECT_EQ(NextOrNone(s), "x");
  // Put back after a refused hand-over, it comes first again.
  s.Append("y");
  s.Requeue("x");
  EXPECT_EQ(NextOrNone(s), "x");
  s.Ack("x");
  EXPECT_EQ(NextOrNone(s), "y");
  s.Clear();
  EXPECT_FALSE(s.HasPending());
  EXPECT_EQ(NextOrNone(s), "<none>");
}

TEST(QueueTaskSource, RemovedAndPrependedIds) {
  QueueTaskSource s({});
  s.Append("a");
  s.Append("b");
  // Remove also ends the pending state; otherwise HasPending would still be true once b is
  // acknowledged.
  s.Remove("a");
  EXPECT_EQ(NextOrNone(s), "b");
  s.Ack("b");
  EXPECT_FALSE(s.HasPending());

  s.Append("p");
  s.Append("x");
  s.Prepend("x");
  EXPECT_EQ(NextOrNone(s), "x");
  s.Ack("x");
  EXPECT_EQ(NextOrNone(s), "p");  // the later entry of x was dropped
  s.Ack("p");
  EXPECT_EQ(NextOrNone(s), "<none>");
}

TEST(QueueTaskSource, HooksRefillAndVeto) {
  int refills = 0;
  std::set<std::string> stale = {"old"};
  QueueTaskSource s({.RefillIfEmpty =
                         [&](QueueTaskSource& self) {
                           ++refills;
                           for (const char* id : {"old", "a", "b"}) self.Append(id);
                         },
                     .IsTaskValid = [&](const std::string& id) { return !stale.contains(id); }});
  // One call does it all: it finds nothing queued, refills with three ids, skips the vetoed "old"
  // and returns a.
  EXPECT_EQ(NextOrNone(s), "a");
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(NextOrNone(s), "b");  // a is still pending: no refill
  EXPECT_EQ(refills, 1);
  s.Ack("a");
  s.Ack("b");
  // The vetoed id stopped being pending, so the next Next refills again.
  EXPECT_EQ(NextOrNone(s), "a");
  EXPECT_EQ(refills, 2);
}

TEST(StartIfNotStarted, StartsOnlyOnce) {
  std::atomic<int> starts = 0;
  std::latch running(1);
  taskctl::TaskController controller([&](const util::Context& ctx, taskctl::TaskState state) {
    if (state == taskctl::TaskState::kStarting) ++starts;
    if (state == taskctl::TaskState::kRunning) {
      running.count_down();
      ctx.Wait();
    }
  });
  StartIfNotStarted(controller);
  running.wait();
  // The task is inside its Running call by now, so this call must change nothing; a restart would
  // raise starts to 2.
  StartIfNotStarted(controller);
  controller.Stop();
  EXPECT_EQ(starts, 1);
}

}  // namespace taskflow_test_cc
}  // namespace
}  // namespace runtime::taskflow
