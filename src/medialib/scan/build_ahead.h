#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// How many builds of new files run at once: ZEQ_MOVIE_SCAN_BUILD_AHEAD when
// it is a whole number from 1 to kMaxBuildAheadWidth, else
// kDefaultBuildAheadWidth. A build mostly waits on TMDB with one request in
// flight, so the default keeps the process's 35 TMDB requests a second busy
// at round trips of up to about a second.
inline constexpr int kDefaultBuildAheadWidth = 32;
inline constexpr int kMaxBuildAheadWidth = 64;
int BuildAheadWidthFromEnv();

// Builds the items of a pass's new files on `width` threads, at most twice
// that many files ahead of the pass, which takes the results in file order
// and stores them itself. Ending it cancels and waits for the builds under way.
class BuildAhead {
 public:
  using Items = std::vector<media::domain::MediaItem>;
  using BuildFunc = std::function<util::Result<Items>(const util::Context&, const KeptFile&)>;
  struct Job {
    KeptFile File;
    int64_t TotalVideoCount = 0;  // the directory-video context of the build
  };

  BuildAhead(const util::Context& ctx, std::vector<Job> jobs, BuildFunc build, int width = BuildAheadWidthFromEnv());
  ~BuildAhead();
  BuildAhead(const BuildAhead&) = delete;
  BuildAhead& operator=(const BuildAhead&) = delete;

  // The result of job `index`; jobs are taken once each, in order.
  util::Result<Items> Take(size_t index);

 private:
  void Work();

  util::CancellableContext ctx_;
  const std::vector<Job> jobs_;
  const BuildFunc build_;
  const size_t window_;  // jobs started but not yet taken, at most
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::optional<util::Result<Items>>> results_;
  size_t next_ = 0;   // the next job to start
  size_t taken_ = 0;  // jobs taken so far
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace medialib::scan
