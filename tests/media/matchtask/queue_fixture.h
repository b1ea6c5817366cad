/*
 * Provides what the queue tests need to steer a task from outside: a gate that holds a run, an
 * operator that records calls, a payload with a body chosen by the test, and a fixture that owns
 * the queue. A test submits a task, waits until its run reaches the gate, arranges other tasks
 * behind it and then opens the gate or cancels. Results are read from a subscription as short
 * strings.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/catalogue_fixture.h"
#include "media/domain/logger.h"
#include "media/matchtask/queue.h"

namespace media::testing {

// Holds task runs until opened; a held run gives up with the cancellation
// error when its context ends.
class Gate {
 public:
  util::Status Wait(const util::Context& ctx) {
    // The callback takes mu_ before it notifies. Without the lock, the wake-up could fall between
    // the check of the condition and the start of the wait, and be lost. The handle is declared
    // before the lock below, so mu_ is released before the handle is destroyed.
    auto wake = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    // Counts arrivals and is never lowered, so WaitForRuns(1) stays true after the run has left.
    // The notification is for WaitForRuns, which sleeps on the same condition variable.
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_ || ctx.Done(); });
    // An open gate wins over a cancelled context: when both hold, the run succeeds.
    if (!open_) return util::Fail(util::Error::Wrap("rescrape stopped", util::Error(util::kErrCanceled)));
    return util::Ok();
  }
  void Open() {
    std::lock_guard lock(mu_);
    // The gate can't be closed again, so runs that arrive later pass straight through.
    open_ = true;
    cv_.notify_all();
  }
  // Blocks until n runs have reached the gate.
  bool WaitForRuns(int n) {
    std::unique_lock lock(mu_);
    // Gives up after 10 seconds and returns false, so a run that never starts fails the test
    // instead of hanging it.
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
};

// Records every catalogue write it is asked for; each waits at the gate when
// one is set.
class RecordingOperator : public matchtask::MatchTaskOperator {
 public:
  util::Status RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) override {
    return Record(ctx, "rescrape " + std::to_string(media_id));
  }
  util::Status RescrapeMediaItemsWithContext(const util::Context& ctx, const std::vector<uint64_t>& ids) override {
    std::string call = "rescrape items";
    for (uint64_t id : ids) call += " " + std::to_string(id);
    return Record(ctx, call);
  }
  util::Status ManualScrapeMovieWithContext(const util::Context& ctx,
                                            const command::ManualScrapeMovieRequest& request) override {
    return Record(ctx, "movie " + std::to_string(request.Read.ID) + " " + request.TmdbID);
  }
  util::Status ManualScrapeTVSeasonWithContext(const util::Context& ctx,
                                               const command::ManualScrapeTVSeasonRequest& request) override {
    // Season 1 of series 100 with media 10 as episode 3 is recorded as "season 100 1 10-3".
    std::string call = "season " + request.SeriesTmdbID + " " + std::to_string(request.SeasonNumber);
    for (const auto& b : request.Bindings) {
      call += " " + std::to_string(b.MediaID) + "-" + std::to_string(b.EpisodeNumber);
    }
    return Record(ctx, call);
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  // Null lets each call finish at once. It is read without the lock, so set it before tasks can
  // run.
  std::shared_ptr<Gate> gate;

 private:
  util::Status Record(const util::Context& ctx, std::string call) {
    {
      // The call is recorded before the wait, and mu_ is released first, so Calls() can be read
      // while a run is held.
      std::lock_guard lock(mu_);
      calls_.push_back(std::move(call));
    }
    return gate ? gate->Wait(ctx) : util::Ok();
  }

  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A payload whose run is the test's function.
struct TestTask : matchtask::MatchTaskPayload {
  // Two active tasks with the same fingerprint count as one for the queue.
  std::string fingerprint;
  std::vector<uint64_t> ids;
  std::function<util::Status(const util::Context&)> body;

  TestTask(std::string fp, std::vector<uint64_t> source_ids, std::function<util::Status(const util::Context&)> fn)
      : fingerprint(std::move(fp)), ids(std::move(source_ids)), body(std::move(fn)) {}
  std::string Fingerprint() const override { return fingerprint; }
  domain::MediaMatchTaskKind Kind() const override { return std::string(domain::kMediaMatchTaskKindRescrapeMedia); }
  std::vector<uint64_t> SourceMediaIDs() const override { return ids; }
  util::Status Run(const util::Context& ctx, matchtask::MatchTaskOperator&) const override {
    // The operator is ignored, and a task without a body succeeds at once.
    return body ? body(ctx) : util::Ok();
  }
};

class MatchTaskQueueTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    operator_ = std::make_shared<RecordingOperator>();
    queue_ =
        matchtask::NewMatchTaskQueue(user_, operator_, std::make_shared<store::Store>(pool_), domain::GetLogger(user_));
  }
  // Also runs after tests that stopped the queue themselves, so Stop has to bear being called
  // again.
  void TearDown() override { queue_->Stop(); }

  // The id of an accepted submission ("" when refused).
  std::string Submit(std::string fp, std::vector<uint64_t> ids = {},
                     std::function<util::Status(const util::Context&)> body = {}) {
    auto result = queue_->EnqueueTask(std::make_shared<TestTask>(std::move(fp), std::move(ids), std::move(body)));
    EXPECT_TRUE(result) << result.error().message();
    return result ? result->TaskID : "";
  }

  // The next event, waiting up to 10 s.
  static std::optional<domain::MediaMatchTaskStatusEvent> Next(const matchtask::MatchTaskSubscription& sub) {
    return sub.Events->PopFor(std::chrono::seconds(10));
  }
  // "match-1 queued" for each of the next n events.
  static std::vector<std::string> NextEvents(const matchtask::MatchTaskSubscription& sub, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) {
      auto e = Next(sub);
      // Without an event in time the list stays short, and the caller's comparison shows what did
      // arrive.
      if (!e) break;
      out.push_back(e->TaskID + " " + e->Status + (e->ErrorMessage.empty() ? "" : " " + e->ErrorMessage));
    }
    return out;
  }

  std::shared_ptr<RecordingOperator> operator_;
  std::shared_ptr<matchtask::MatchTaskQueue> queue_;
};

}  // namespace media::testing
