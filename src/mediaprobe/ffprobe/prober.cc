#include "mediaprobe/ffprobe/prober.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "logging/main_logger.h"
#include "mediaprobe/ffprobe/mapping.h"
#include "mediaprobe/ffprobe/probe_error.h"
#include "util/config.h"
#include "util/semaphore.h"
#include "util/text.h"

namespace mediaprobe::ffprobe {

std::chrono::seconds ProbeTimeoutFromEnv() {
  std::optional<int64_t> seconds =
      util::WholeNumberFromEnv("ZEQ_MOVIE_PROBE_TIMEOUT_SECONDS", 1, std::numeric_limits<int64_t>::max());
  return seconds ? std::chrono::seconds(*seconds) : kDefaultProbeTimeout;
}

const util::Result<std::string>& FFProbeProgram() {
  static const auto* program = new util::Result<std::string>(LookPath("ffprobe"));
  return *program;
}

int MaxConcurrentProbes() { return std::max(2, static_cast<int>(std::thread::hardware_concurrency() / 2)); }

namespace {
namespace prober_cc {

// The demuxers of the containers of the video types the scanner accepts.
// Playlist, concatenation, manifest and image-sequence demuxers (hls, concat,
// dash, image2 ...) open the files a file names, in other homes too, so they
// are left out; and nothing but plain files may be opened.
constexpr char kFormatWhitelist[] = "matroska,mov,avi,mpegts,mpeg,mpegvideo,m4v,flv,asf,ogg,rm,dv,flic,bink,smk,vivo";
constexpr char kProtocolWhitelist[] = "file";

util::Semaphore& ProbeTurns() {
  static auto* turns = new util::Semaphore(MaxConcurrentProbes());
  return *turns;
}

}  // namespace prober_cc
}  // namespace

ProcessOutput RunBoundedProcess(const util::Context& ctx, std::string_view program,
                                const std::vector<std::string>& args, int file) {
  return RunProcess(ctx, program, args, file, kProbeBounds);
}

namespace {
namespace prober_cc {

// An index that claims more frames than the file has bytes cannot be a real
// one: building it is what took ffprobe to its memory bound, where the
// demuxer drops it without a word.
util::Status CheckIndexFits(const ReportData& report, int64_t file_size) {
  for (const ReportStream& stream : report.Streams) {
    const int64_t frames = util::ParseInt64(stream.NbFrames).value_or(0);
    if (frames <= file_size) continue;
    return util::Fail(util::Error(
        fmt::format("ffprobe {} of {} MiB: stream {} claims {} frames in a file of {} bytes", kErrMemoryBound.text,
                    kProbeBounds.address_space >> 20, stream.Index, frames, file_size),
        kErrMemoryBound));
  }
  return util::Ok();
}

}  // namespace prober_cc
}  // namespace

CommandRunner MakeProbeCommand(util::Result<std::string> program, std::chrono::milliseconds timeout,
                               ProcessLauncher launch) {
  return [program = std::move(program), timeout, launch = std::move(launch)](const util::Context& ctx, int video) {
    if (!program) return ProcessOutput{.status = util::Fail(program.error())};
    auto turn = util::SemaphoreTurn::Take(prober_cc::ProbeTurns(), ctx);
    if (!turn) return ProcessOutput{.status = util::Fail(turn.error())};
    auto [attempt, cancel] = util::WithTimeout(ctx, timeout);
    ProcessOutput run = launch(attempt, *program,
                               {"-v", "error", "-format_whitelist", prober_cc::kFormatWhitelist, "-protocol_whitelist",
                                prober_cc::kProtocolWhitelist, "-print_format", "json", "-show_error", "-show_format",
                                "-show_streams", "--", "/dev/fd/" + std::to_string(kChildFileDescriptor)},
                               video);
    bool stalled = !run.status && run.status.error().Is(util::kErrDeadlineExceeded) && !ctx.Err();
    cancel();
    if (stalled) {
      run.status = util::Fail(util::Error(
          fmt::format("ffprobe stalled: no answer within {} ms, killed", timeout.count()), kErrProbeStalled));
    }
    return run;
  };
}

const CommandRunner& DefaultProbeCommand() {
  static const auto* command = new CommandRunner(MakeProbeCommand(FFProbeProgram(), ProbeTimeoutFromEnv()));
  return *command;
}

ProcessOutput DefaultRunProbeCommand(const util::Context& ctx, int video) { return DefaultProbeCommand()(ctx, video); }

util::Status WaitProbeRetry(const util::Context& ctx, std::chrono::milliseconds d) {
  if (d.count() > 0) ctx.WaitFor(d);
  if (auto err = ctx.Err()) return util::Fail(*err);
  return util::Ok();
}

Prober::Prober(CommandRunner run, RetryWaiter wait) : run_(std::move(run)), wait_(std::move(wait)) {}

util::Result<model::MediaInfo> Prober::Probe(const util::Context& ctx, int video) const {
  // A FIFO or a device would block ffprobe for ever.
  struct stat st;
  if (fstat(video, &st) != 0) return util::Fail(fmt::format("video probe failed: {}", std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return util::Fail("video probe failed: not a regular file");
  // Nothing in an empty file can become readable by trying again.
  if (st.st_size == 0) return util::Fail("video probe failed: empty file, not playable");
  auto report = LoadProbeData(ctx, video);
  if (!report) {
    if (report.error().Is(kErrExecutableNotFound)) return util::Fail("video probe failed: ffprobe binary not found");
    if (report.error().Is(kErrContainerRefused)) return model::MediaInfo{.Reason = report.error().message()};
    return util::FailWrap("video probe failed", report.error());
  }
  if (auto fits = prober_cc::CheckIndexFits(*report, st.st_size); !fits) {
    return util::FailWrap("video probe failed", fits.error());
  }
  return MapReport(*report);
}

util::Result<ReportData> Prober::LoadProbeData(const util::Context& ctx, int video) const {
  for (int attempt = 1;; ++attempt) {
    if (auto err = ctx.Err()) return util::Fail(*err);
    auto report = LoadProbeDataOnce(ctx, video);
    if (report) {
      if (attempt > 1) logging::GetInstance().Debugf("ffprobe retry recovered: attempts={}", attempt);
      return report;
    }
    // A run cut short by the context fails as the context, not as the kill.
    if (auto err = ctx.Err()) return util::Fail(*err);
    if (attempt == kMaxProbeAttempts || !ShouldRetryProbeError(report.error())) return report;
    if (auto waited = wait_(ctx, kProbeRetryWait); !waited) return util::Fail(waited.error());
  }
}

util::Result<ReportData> Prober::LoadProbeDataOnce(const util::Context& ctx, int video) const {
  ProcessOutput run = run_(ctx, video);
  if (!run.status) {
    if (std::string refused = RefusedContainer(run.err); !refused.empty()) {
      return util::Fail(util::Error("unsupported container: " + refused, kErrContainerRefused));
    }
    return util::Fail(FormatProbeCommandError(run.status.error(), run.err));
  }
  return DecodeReport(run.out);
}

util::Result<model::MediaInfo> Probe(const util::Context& ctx, int video) {
  static const Prober* prober = new Prober();
  return prober->Probe(ctx, video);
}

}  // namespace mediaprobe::ffprobe
