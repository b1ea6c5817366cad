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
#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// Builds the items of a pass's new files on a few threads, at most a window
// of files ahead of the pass, which takes the results in file order and
// stores them itself. Ending it cancels and waits for the builds under way.
class BuildAhead {
 public:
  using Items = std::vector<media::domain::MediaItem>;
  using BuildFunc = std::function<util::Result<Items>(const util::Context&, const std::string&)>;
  struct Job {
    std::string Path;
    int64_t TotalVideoCount = 0;  // the directory-video context of the build
  };

  static constexpr int kWorkers = 3;
  static constexpr size_t kWindow = 8;

  BuildAhead(const util::Context& ctx, std::vector<Job> jobs, BuildFunc build);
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
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::optional<util::Result<Items>>> results_;
  size_t next_ = 0;   // the next job to start
  size_t taken_ = 0;  // jobs taken so far
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace medialib::scan
