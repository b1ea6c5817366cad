/*
 * Checks the match task queue from the outside, by submitting tasks and reading the status events
 * of a subscription. Tasks run one at a time, so holding the first at a gate keeps later ones
 * queued and makes the order of events predictable. The tests cover numbering and folding, final
 * statuses, cancellation by delete events, replay and overflow of subscriptions, stopping, and the
 * release of idle threads.
 */
#include "media/matchtask/queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "media/event/publisher.h"
#include "queue_fixture.h"
#include "support/eventually.h"

namespace media::matchtask {
namespace {
namespace queue_test_cc {

using testing::Gate;
using testing::MatchTaskQueueTest;
using S = std::vector<std::string>;

// Threads of this test process.
size_t ThreadCount() {
  // Linux lists one directory entry per thread here, so the number of entries is the number of
  // threads.
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

bool Eventually(const std::function<bool()>& done) {
  return testsupport::Eventually(done, std::chrono::seconds(30), std::chrono::milliseconds(10));
}

TEST_F(MatchTaskQueueTest, NumbersOnlyNewTasksAndFoldsActiveOnes) {
  auto sub = queue_->SubscribeMatchTaskStatus();
  auto gate = std::make_shared<Gate>();
  // The lambda holds its own reference, so the gate lives as long as any task that may still wait
  // on it.
  auto held = [gate](const util::Context& ctx) { return gate->Wait(ctx); };
  EXPECT_EQ(Submit("a", {1}, held), "match-1");
  // Submitting doesn't mean the run has begun. Waiting here makes sure match-1 is running before
  // the next submissions are judged against it.
  ASSERT_TRUE(gate->WaitForRuns(1));
  EXPECT_EQ(NextEvents(sub, 2), (S{"match-1 queued", "match-1 running"}));

  // Same fingerprint as the held task, so no second task is made and the empty body never runs.
  auto again = queue_->EnqueueTask(std::make_shared<testing::TestTask>("a", std::vector<uint64_t>{1}, nullptr));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->TaskID, "match-1");
  EXPECT_EQ(again->Status, "queued") << "a running task still answers queued";
  EXPECT_EQ(again->SourceMediaIDs, (std::vector<uint64_t>{1}));
  // A refused submission must not use up a number: the next accepted task is still match-2.
  EXPECT_FALSE(queue_->EnqueueRescrapeMedia(987654321)) << "refused: no item";
  EXPECT_EQ(Submit("b", {2}), "match-2");
  EXPECT_EQ(Submit("b", {2}), "match-2") << "folded into the queued task";
  EXPECT_EQ(queue_->ListActiveMatchTasks().size(), 2u);

  gate->Open();
  // "match-2 queued" comes first because it was sent while the gate was shut. It appears once,
  // although b was submitted twice.
  EXPECT_EQ(NextEvents(sub, 4), (S{"match-2 queued", "match-1 succeeded", "match-2 running", "match-2 succeeded"}));
  EXPECT_EQ(Submit("a", {1}), "match-3") << "a finished task no longer folds";
  EXPECT_EQ(NextEvents(sub, 3), (S{"match-3 queued", "match-3 running", "match-3 succeeded"}));
  EXPECT_TRUE(queue_->ListActiveMatchTasks().empty());
}

// Returned errors and exceptions both end as failed with their message, while a cancellation error
// gives canceled and its text is left out of the event.
TEST_F(MatchTaskQueueTest, OutcomeOfARunDecidesTheFinalStatus) {
  struct Case {
    const char* name;
    std::function<util::Status(const util::Context&)> body;
    const char* want;
  } cases[] = {
      {"ok", [](const util::Context&) { return util::Ok(); }, "succeeded"},
      {"error", [](const util::Context&) { return util::Fail("tmdb unreachable"); }, "failed tmdb unreachable"},
      {"throws", [](const util::Context&) -> util::Status { throw std::runtime_error("boom"); }, "failed boom"},
      {"canceled",
       [](const util::Context&) { return util::FailWrap("rescrape stopped", util::Error(util::kErrCanceled)); },
       "canceled"},
  };
  auto sub = queue_->SubscribeMatchTaskStatus();
  for (const Case& c : cases) {
    std::string id = Submit(c.name, {}, c.body);
    EXPECT_EQ(NextEvents(sub, 3), (S{id + " queued", id + " running", id + " " + c.want})) << c.name;
  }
  // A failed or thrown task releases its fingerprint and the worker.
  EXPECT_EQ(Submit("throws"), "match-5");
  EXPECT_EQ(NextEvents(sub, 3), (S{"match-5 queued", "match-5 running", "match-5 succeeded"}));
}

TEST_F(MatchTaskQueueTest, DeletingASourceItemCancelsItsTasks) {
  auto sub = queue_->SubscribeMatchTaskStatus();
  auto gate = std::make_shared<Gate>();
  auto held = [gate](const util::Context& ctx) { return gate->Wait(ctx); };
  Submit("running", {10}, held);
  // match-1 must occupy the worker first, so that the two tasks after it are sure to be still
  // queued when the delete events arrive.
  ASSERT_TRUE(gate->WaitForRuns(1));
  Submit("queued", {11, 12}, held);
  Submit("other", {13});
  EXPECT_EQ(NextEvents(sub, 4), (S{"match-1 queued", "match-1 running", "match-2 queued", "match-3 queued"}));

  auto publisher = event::NewMediaItemEventPublisher(user_);
  auto items = [](std::vector<uint64_t> ids) {
    std::vector<domain::MediaItem> out;
    for (uint64_t id : ids) out.push_back(domain::MediaItem{.ID = id});
    return out;
  };
  // A refresh names sources of all three tasks but must cancel none. If it did, the next event
  // read would not be the one for match-2 alone.
  publisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), items({10, 12, 13}));
  // One deleted source is enough: match-2 was submitted for 11 and 12, and only 12 is deleted. The
  // id 0 belongs to no task.
  publisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), items({0, 12}));
  auto canceled = Next(sub);
  ASSERT_TRUE(canceled);
  EXPECT_EQ(canceled->TaskID + " " + canceled->Status, "match-2 canceled");
  EXPECT_EQ(canceled->StartedAt, "") << "it never ran";
  EXPECT_NE(canceled->FinishedAt, "");

  // This task is already running, so the cancellation has to reach its context. That ends the wait
  // at the gate, and the worker goes on to match-3 although the gate was never opened.
  publisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), items({10}));
  EXPECT_EQ(NextEvents(sub, 3), (S{"match-1 canceled", "match-3 running", "match-3 succeeded"}));
}

TEST_F(MatchTaskQueueTest, SubscriptionsReplayActiveTasksOldestFirst) {
  auto idle = queue_->SubscribeMatchTaskStatus();
  EXPECT_EQ(idle.Events->capacity(), 16u);
  EXPECT_EQ(idle.Events->size(), 0u);

  auto gate = std::make_shared<Gate>();
  Submit("first", {1}, [gate](const util::Context& ctx) { return gate->Wait(ctx); });
  ASSERT_TRUE(gate->WaitForRuns(1));
  Submit("second", {2});
  Submit("third", {3});
  auto busy = queue_->SubscribeMatchTaskStatus();
  // The channel is larger than the idle one's 16 because three tasks are active at the time of
  // subscribing.
  EXPECT_EQ(busy.Events->capacity(), 20u);
  // The replay gives each task's present status, not its past: match-1 appears as running, without
  // the queued event that came before.
  EXPECT_EQ(NextEvents(busy, 3), (S{"match-1 running", "match-2 queued", "match-3 queued"}));

  auto other = queue_->SubscribeMatchTaskStatus();
  other.Unsubscribe();
  // A second call must do no harm, and the other subscription still receives its events below.
  other.Unsubscribe();
  EXPECT_TRUE(other.Events->closed());
  gate->Open();
  EXPECT_EQ(NextEvents(busy, 5),
            (S{"match-1 succeeded", "match-2 running", "match-2 succeeded", "match-3 running", "match-3 succeeded"}));
}

TEST_F(MatchTaskQueueTest, ASubscriberThatFallsBehindIsCutOff) {
  auto slow = queue_->SubscribeMatchTaskStatus();
  // Six tasks make 18 events, and nobody reads them. The channel takes 16, so the 17th finds it
  // full and the subscription is closed.
  for (int i = 0; i < 6; ++i) Submit("t" + std::to_string(i));  // three events each
  // Waits up to 5 seconds for the tasks to finish, in 100 steps of 50 ms, without reading from the
  // slow subscription.
  for (int i = 0; i < 100 && !queue_->ListActiveMatchTasks().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(slow.Events->closed());
  EXPECT_EQ(slow.Events->size(), 16u) << "what it had received stays readable";
  EXPECT_EQ(Submit("after"), "match-7") << "the queue goes on";
}

TEST_F(MatchTaskQueueTest, StopEndsEverything) {
  auto sub = queue_->SubscribeMatchTaskStatus();
  auto gate = std::make_shared<Gate>();
  Submit("held", {1}, [gate](const util::Context& ctx) { return gate->Wait(ctx); });
  ASSERT_TRUE(gate->WaitForRuns(1));
  Submit("waiting", {2});
  // The gate stays shut, so Stop can end the held run only by cancelling its context. The second
  // call checks that stopping twice is allowed.
  queue_->Stop();
  queue_->Stop();

  auto refused = queue_->EnqueueTask(std::make_shared<testing::TestTask>("new", std::vector<uint64_t>{}, nullptr));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "match task queue stopped");
  // Subscribing after the stop still gives a usable object, but its channel is closed and empty,
  // so a reader doesn't wait for events that can't come.
  auto late = queue_->SubscribeMatchTaskStatus();
  EXPECT_TRUE(late.Events->closed());
  EXPECT_FALSE(late.Events->TryPop());
  late.Unsubscribe();
  EXPECT_TRUE(sub.Events->closed());
}

TEST_F(MatchTaskQueueTest, AnIdleQueueHoldsNoThread) {
  // The fixture's queue is stopped before counting, so that its threads don't raise the number
  // that the new queue is measured against.
  queue_->Stop();
  const size_t before = ThreadCount();
  queue_ = NewMatchTaskQueue(user_, operator_, std::make_shared<store::Store>(pool_), domain::GetLogger(user_),
                             std::chrono::milliseconds(20));
  EXPECT_LE(ThreadCount(), before) << "made without a thread";
  auto sub = queue_->SubscribeMatchTaskStatus();
  // Each round finds the threads of the last one ended and starts them again.
  for (int round = 1; round <= 2; ++round) {
    // The fingerprint is the same in both rounds, which works because the first task has finished
    // before the second is submitted.
    std::string id = Submit("round", {1});
    EXPECT_EQ(NextEvents(sub, 3), (S{id + " queued", id + " running", id + " succeeded"}));
    // Threads end some time after the last event, so the count is polled. It may also fall below
    // the starting value if an unrelated thread ends meanwhile.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= before; })) << "round " << round << ": " << ThreadCount();
  }
}

}  // namespace queue_test_cc
}  // namespace
}  // namespace media::matchtask
