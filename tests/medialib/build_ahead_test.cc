/*
 * Checks the helper that builds scan items on several threads ahead of the pass that consumes
 * them. The build callbacks block on a condition variable until enough of them run together, so
 * the degree of parallelism is forced rather than left to timing. The test thread takes results in
 * job order while the callbacks count starts, peaks and cancellations under a mutex. The width
 * setting is tested apart, through the process environment.
 */
#include "medialib/scan/build_ahead.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "mediameta/metacontext/directory_video.h"

namespace medialib::scan {
namespace {
namespace build_ahead_test_cc {

using namespace std::chrono_literals;

// Whole numbers from 1 to 64 are accepted, with spaces around them ignored. Anything else gives
// the default: 65 is not cut down to 64, nor 0 raised to 1.
TEST(BuildAhead, WidthComesFromTheEnvironmentWithinBounds) {
  struct Case {
    const char* value;  // null: unset
    int width;
  } cases[] = {
      {nullptr, kDefaultBuildAheadWidth},
      {"", kDefaultBuildAheadWidth},
      {"abc", kDefaultBuildAheadWidth},
      {"0", kDefaultBuildAheadWidth},
      {"-3", kDefaultBuildAheadWidth},
      {"65", kDefaultBuildAheadWidth},
      {"1", 1},
      {" 24 ", 24},
      {"64", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    if (c.value == nullptr) {
      unsetenv("ZEQ_MOVIE_SCAN_BUILD_AHEAD");
    } else {
      setenv("ZEQ_MOVIE_SCAN_BUILD_AHEAD", c.value, 1);
    }
    EXPECT_EQ(BuildAheadWidthFromEnv(), c.width);
  }
  // The environment belongs to the whole process, so the last case's value must not reach later
  // tests.
  unsetenv("ZEQ_MOVIE_SCAN_BUILD_AHEAD");
}

// Builds that wait until `width` of them ran at once (or every job started),
// recording how many ran together and how far ahead of the pass they started.
struct Builds {
  const int width;
  const size_t jobs;
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
  int peak = 0;
  size_t started = 0;
  // Atomic because the test thread stores it without holding mu, while builds read it. The other
  // counters are changed under mu.
  std::atomic<size_t> taken{0};
  size_t farthest_ahead = 0;

  util::Result<BuildAhead::Items> Build(const util::Context& ctx, const std::string& path) {
    // Paths are "/" plus the job number, so "/12" gives 12.
    const size_t index = std::stoul(path.substr(1));
    {
      std::unique_lock lock(mu);
      ++running;
      ++started;
      peak = std::max(peak, running);
      // The unsigned difference cannot wrap: taken passes a job's index only after that job's
      // result was handed out, and so after its build ran.
      farthest_ahead = std::max(farthest_ahead, index - taken.load());
      cv.notify_all();
      // With width 3 the first two builds sleep here until the third lifts peak to 3. Peak never
      // falls, so later builds pass straight through. The time limit makes too narrow a run show
      // as a wrong peak instead of a hang.
      cv.wait_for(lock, 30s, [&] { return peak >= width || started == jobs; });
      --running;
    }
    if (path == "/7") return util::Fail("probe failed");
    media::domain::MediaItem item;
    item.Path = path;
    auto folder = mediameta::metacontext::DirectoryVideoContextFromContext(ctx);
    // Carries the folder's video count out through FileSize, so the test can see that each build
    // ran under its own job's context. A missing context shows as -1.
    item.FileSize = folder ? folder->TotalVideoCount : -1;
    return BuildAhead::Items{item};
  }
};

TEST(BuildAhead, RunsWidthBuildsAtOnceAndHandsResultsOutInFileOrder) {
  for (int width : {1, 3, 16}) {
    SCOPED_TRACE(width);
    constexpr size_t kJobs = 60;
    Builds builds{width, kJobs};
    std::vector<BuildAhead::Job> jobs;
    // Counts cycle from 1 to 5 (job 4 gets 5, job 5 gets 1), so neighbouring jobs differ and a
    // mixed-up context is noticed.
    for (size_t i = 0; i < kJobs; ++i) jobs.push_back({{"/" + std::to_string(i)}, static_cast<int64_t>(1 + i % 5)});
    // Declared after builds, which its callback refers to, so it is destroyed first.
    BuildAhead ahead(
        util::Context::Background(), jobs,
        [&](const util::Context& ctx, const KeptFile& file) { return builds.Build(ctx, file.Path); }, width);
    for (size_t i = 0; i < kJobs; ++i) {
      util::Result<BuildAhead::Items> items = ahead.Take(i);
      // Set just after Take returns, so a build starting in between may be counted one job further
      // ahead.
      builds.taken = i + 1;
      // A failed build comes out at its own place in the order, and the jobs after it are still
      // delivered.
      if (i == 7) {
        ASSERT_FALSE(items.has_value());
        EXPECT_EQ(items.error().message(), "probe failed");
        continue;
      }
      ASSERT_TRUE(items.has_value());
      ASSERT_EQ(items->size(), 1u);
      EXPECT_EQ(items->front().Path, jobs[i].File.Path);
      EXPECT_EQ(items->front().FileSize, jobs[i].TotalVideoCount);
    }
    EXPECT_EQ(builds.peak, width);
    EXPECT_LE(builds.farthest_ahead, 2u * width);  // a bounded window of results waits for the pass
    EXPECT_EQ(builds.started, kJobs);
  }
}

// Leaving the inner block destroys the BuildAhead while builds are still waiting, and that
// destruction is what is tested. The counters live outside the block so they can be read
// afterwards.
TEST(BuildAhead, EndingCancelsTheBuildsUnderWayAndStartsNoMore) {
  constexpr int kWidth = 4;
  std::mutex mu;
  std::condition_variable cv;
  int started = 0, cancelled = 0;
  {
    std::vector<BuildAhead::Job> jobs;
    for (int i = 0; i < 20; ++i) jobs.push_back({{"/" + std::to_string(i)}, 0});
    BuildAhead ahead(
        util::Context::Background(), jobs,
        [&](const util::Context& ctx, const KeptFile& file) -> util::Result<BuildAhead::Items> {
          const std::string& path = file.Path;
          std::unique_lock lock(mu);
          ++started;
          cv.notify_all();
          if (path == "/0") {
            // Holds job 0 until four builds have begun, so three others are under way when Take(0)
            // returns. The count cannot run past 4 meanwhile, as job 0 itself fills one of the
            // four places.
            cv.wait(lock, [&] { return started == kWidth; });
            return BuildAhead::Items{};
          }
          // The mutex is released for the long wait; otherwise the other builds could not enter
          // and count themselves.
          lock.unlock();
          ctx.WaitFor(60s);
          lock.lock();
          if (ctx.Err()) ++cancelled;
          return util::Fail("cancelled");
        },
        kWidth);
    ASSERT_TRUE(ahead.Take(0).has_value());
  }
  // Every started build but job 0 must have seen the cancellation. Reading the counters without mu
  // relies on the destructor having waited for its builds.
  EXPECT_EQ(cancelled, started - 1);
  EXPECT_LE(started, kWidth + 1);  // the builds under way, and one that began as job 0 ended
}

}  // namespace build_ahead_test_cc
}  // namespace
}  // namespace medialib::scan
