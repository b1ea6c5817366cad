/*
 * Runs the jobs on worker threads and hands results back through one slot per job. Workers claim
 * indexes under the lock, build without it and fill the slot; Take empties the slot and advances
 * the window, which lets waiting workers go on.
 */
#include "medialib/scan/build_ahead.h"

#include <algorithm>

#include "mediameta/metacontext/directory_video.h"
#include "util/config.h"

namespace medialib::scan {

int BuildAheadWidthFromEnv() {
  return static_cast<int>(
      util::WholeNumberFromEnv("ZEQ_MOVIE_SCAN_BUILD_AHEAD", 1, kMaxBuildAheadWidth).value_or(kDefaultBuildAheadWidth));
}

BuildAhead::BuildAhead(const util::Context& ctx, std::vector<Job> jobs, BuildFunc build, int width)
    : ctx_(util::WithCancel(ctx)),
      jobs_(std::move(jobs)),
      build_(std::move(build)),
      window_(2 * static_cast<size_t>(std::max(width, 1))),
      results_(jobs_.size()) {
  // A width of 32 with 10 jobs starts 10 threads; a width below 1 counts as 1.
  const size_t workers = std::min<size_t>(std::max(width, 1), jobs_.size());
  for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

BuildAhead::~BuildAhead() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  ctx_.cancel();
  for (std::thread& worker : workers_) worker.join();
}

void BuildAhead::Work() {
  for (;;) {
    size_t index;
    {
      std::unique_lock lock(mu_);
      // With a width of 2 the window is 4: jobs 0 to 3 start, and job 4 waits until job 0 is
      // taken.
      cv_.wait(lock, [&] { return stopping_ || next_ >= jobs_.size() || next_ < taken_ + window_; });
      if (stopping_ || next_ >= jobs_.size()) return;
      index = next_++;
    }
    const Job& job = jobs_[index];
    util::Context build_ctx = mediameta::metacontext::WithDirectoryVideoContext(
        ctx_.ctx, mediameta::metacontext::DirectoryVideoContext{job.TotalVideoCount});
    util::Result<Items> built = build_(build_ctx, job.File);
    {
      std::lock_guard lock(mu_);
      results_[index] = std::move(built);
    }
    cv_.notify_all();
  }
}

util::Result<BuildAhead::Items> BuildAhead::Take(size_t index) {
  std::unique_lock lock(mu_);
  // Taking an index a second time would wait forever, as its slot was emptied.
  cv_.wait(lock, [&] { return results_[index].has_value(); });
  util::Result<Items> result = std::move(*results_[index]);
  results_[index].reset();
  taken_ = index + 1;
  lock.unlock();
  cv_.notify_all();
  return result;
}

}  // namespace medialib::scan
