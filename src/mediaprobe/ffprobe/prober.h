#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mediaprobe/ffprobe/process.h"
#include "mediaprobe/ffprobe/report.h"
#include "mediaprobe/model/media_info.h"
#include "util/context.h"

namespace mediaprobe::ffprobe {

// Runs ffprobe once on an open video: (context, descriptor) -> outputs and
// run status.
using CommandRunner = std::function<ProcessOutput(const util::Context&, int)>;
// Waits between attempts; ends early with the context's error.
using RetryWaiter = std::function<util::Status(const util::Context&, std::chrono::milliseconds)>;

inline constexpr int kMaxProbeAttempts = 10;
inline constexpr std::chrono::milliseconds kProbeRetryWait = std::chrono::seconds(3);
inline constexpr std::chrono::seconds kDefaultProbeTimeout{120};

// ZEQ_MOVIE_PROBE_TIMEOUT_SECONDS when it is a positive whole number, else 120 s.
std::chrono::seconds ProbeTimeoutFromEnv();

// The ffprobe of the process: looked up on PATH at the first call (at
// start-up, through Init) and kept for good.
const util::Result<std::string>& FFProbeProgram();

// How many runs of ffprobe the process starts at once: half the cores, at
// least 2. Each run loads some two hundred shared libraries; more runs at
// once slow each other down more than they gain and probe fewer files a
// second.
int MaxConcurrentProbes();

// What one run of ffprobe may take. Every real video passes them: the
// largest measured (six hours, 97 tracks, 3,000 chapters) takes a small part
// of each; a crafted index or tag that would take gigabytes fails the file.
inline constexpr ProcessBounds kProbeBounds{
    .address_space = uint64_t{1} << 30, .cpu = std::chrono::seconds(30), .output = size_t{4} << 20};

// RunProcess within kProbeBounds.
ProcessOutput RunBoundedProcess(const util::Context& ctx, std::string_view program,
                                const std::vector<std::string>& args, int file);

// Starts one child process with a file handed to it and collects its
// outputs, as RunProcess does.
using ProcessLauncher =
    std::function<ProcessOutput(const util::Context&, std::string_view, const std::vector<std::string>&, int)>;

// `<program> -v error -format_whitelist <containers> -protocol_whitelist file
// -print_format json -show_error -show_format -show_streams -- /dev/fd/3` for
// an absolute program path, or its lookup's failure, run by `launch` with the
// video as the child's descriptor 3 once one of the process's
// MaxConcurrentProbes turns is free (waiting ends with the context). The
// child's arguments name no file of a user. The turn is given back however
// the run ends. A run that outlives `timeout` is killed and fails as stalled.
// By default the run is bounded by kProbeBounds.
CommandRunner MakeProbeCommand(util::Result<std::string> program, std::chrono::milliseconds timeout,
                               ProcessLauncher launch = RunBoundedProcess);

// MakeProbeCommand(FFProbeProgram(), ProbeTimeoutFromEnv()), made once.
const CommandRunner& DefaultProbeCommand();
ProcessOutput DefaultRunProbeCommand(const util::Context& ctx, int video);
// Sleeps `d` unless the context ends first; a non-positive `d` only reports
// the context's state.
util::Status WaitProbeRetry(const util::Context& ctx, std::chrono::milliseconds d);

// Turns one video file into its media information with ffprobe, retrying
// transient read failures up to 10 times with cancellable waits between.
class Prober {
 public:
  explicit Prober(CommandRunner run = DefaultRunProbeCommand, RetryWaiter wait = WaitProbeRetry);

  // Probes the open file `video`, which stays open. Fails for a descriptor
  // that is not of a regular file, an empty file (at once, never retried), a
  // missing ffprobe, a stalled run, a failed run, an undecodable report or an
  // ended context. A file without usable video, or in a container ffprobe may
  // not open (a playlist, a concatenation list), is a success with CanPlay
  // false and a Reason.
  util::Result<model::MediaInfo> Probe(const util::Context& ctx, int video) const;

 private:
  util::Result<ReportData> LoadProbeData(const util::Context& ctx, int video) const;
  util::Result<ReportData> LoadProbeDataOnce(const util::Context& ctx, int video) const;

  CommandRunner run_;
  RetryWaiter wait_;
};

// Probe with the real ffprobe and the real wait.
util::Result<model::MediaInfo> Probe(const util::Context& ctx, int video);

}  // namespace mediaprobe::ffprobe
