#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "mediaprobe/ffprobe/process.h"
#include "mediaprobe/ffprobe/report.h"
#include "mediaprobe/model/media_info.h"
#include "util/context.h"

namespace mediaprobe::ffprobe {

// Runs ffprobe once on a path: (context, path) -> outputs and run status.
using CommandRunner = std::function<ProcessOutput(const util::Context&, const std::string&)>;
// Waits between attempts; ends early with the context's error.
using RetryWaiter = std::function<util::Status(const util::Context&, std::chrono::milliseconds)>;

inline constexpr int kMaxProbeAttempts = 10;
inline constexpr std::chrono::milliseconds kProbeRetryWait = std::chrono::seconds(3);

// `ffprobe -v error -print_format json -show_error -show_format -show_streams -- <path>`.
ProcessOutput DefaultRunProbeCommand(const util::Context& ctx, const std::string& path);
// Sleeps `d` unless the context ends first; a non-positive `d` only reports
// the context's state.
util::Status WaitProbeRetry(const util::Context& ctx, std::chrono::milliseconds d);

// Turns one video file into its media information with ffprobe, retrying
// transient read failures up to 10 times with cancellable waits between.
class Prober {
 public:
  explicit Prober(CommandRunner run = DefaultRunProbeCommand, RetryWaiter wait = WaitProbeRetry);

  // Fails for a blank or relative path, a path that is not a regular file, an
  // empty file (at once, never retried), a missing ffprobe, a failed run, an undecodable report or an ended context.
  // A file without usable video is a success with CanPlay false and a Reason.
  util::Result<model::MediaInfo> Probe(const util::Context& ctx, const std::string& path) const;

 private:
  util::Result<ReportData> LoadProbeData(const util::Context& ctx, const std::string& path) const;
  util::Result<ReportData> LoadProbeDataOnce(const util::Context& ctx, const std::string& path) const;

  CommandRunner run_;
  RetryWaiter wait_;
};

// Probe with the real ffprobe and the real wait.
util::Result<model::MediaInfo> Probe(const util::Context& ctx, const std::string& path);

}  // namespace mediaprobe::ffprobe
