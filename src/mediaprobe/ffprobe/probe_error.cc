/*
 * Reads ffprobe's standard error and the errors of its runs to tell why a probe failed and whether
 * to try again. FormatProbeCommandError puts the compacted text into the error's message, and
 * ShouldRetryProbeError searches that message for signs of a passing fault, so what the compaction
 * drops cannot lead to a retry.
 */
#include "mediaprobe/ffprobe/probe_error.h"

#include "mediaprobe/ffprobe/process.h"
#include "util/context.h"
#include "util/text.h"

namespace mediaprobe::ffprobe {
namespace {
namespace probe_error_cc {

constexpr size_t kMaxStderrBytes = 240;

// The trimmed text after the last `sep`, or "" when there is none.
std::string_view AfterLast(std::string_view text, std::string_view sep) {
  size_t at = text.rfind(sep);
  if (at == std::string_view::npos) return "";
  return util::TrimSpace(text.substr(at + sep.size()));
}

}  // namespace probe_error_cc
}  // namespace

std::string CompactProbeStderr(std::string_view text) {
  std::vector<std::string> words;
  for (std::string_view word : util::Fields(text)) words.emplace_back(word);
  if (words.empty()) return "";
  std::string joined = util::Join(words, " ");
  // "/dev/fd/3: Input/output error" is cut to "Input/output error".
  std::string_view kept = probe_error_cc::AfterLast(joined, ": ");
  if (kept.empty()) kept = probe_error_cc::AfterLast(joined, ":");
  // A text such as "error:" has nothing after its only colon and is kept whole.
  if (kept.empty()) kept = joined;
  if (kept.size() <= probe_error_cc::kMaxStderrBytes) return std::string(kept);
  return "..." + std::string(util::TrimSpace(kept.substr(kept.size() - probe_error_cc::kMaxStderrBytes)));
}

std::string RefusedContainer(std::string_view stderr_text) {
  size_t refusal = stderr_text.find("] Format not on whitelist");
  if (refusal == std::string_view::npos) return "";
  // The search runs backwards from the refusal to the nearest bracket: "[hls @ 0x55d0] Format not
  // on whitelist" gives the context "hls @ 0x55d0" and then "hls".
  size_t open = stderr_text.rfind('[', refusal);
  if (open == std::string_view::npos) return "";
  std::string_view context = stderr_text.substr(open + 1, refusal - open - 1);
  return std::string(util::TrimSpace(context.substr(0, context.find(" @ "))));
}

util::Error FormatProbeCommandError(util::Error err, std::string_view stderr_text) {
  std::string compact = CompactProbeStderr(stderr_text);
  if (compact.empty()) return err;
  std::string message = err.message() + ": ffprobe stderr: " + compact;
  return util::Error::WithCause(std::move(message), std::move(err));
}

bool IsPastProbeBound(const util::Error& err) {
  return err.Is(kErrMemoryBound) || err.Is(kErrCPUBound) || err.Is(kErrOutputBound);
}

bool ShouldRetryProbeError(const util::Error& err) {
  // Identities are tested before words, since a message that carries ffprobe's standard error may
  // hold a marker such as "timed out" even for a run that must not be repeated.
  if (err.Is(kErrExecutableNotFound) || err.Is(kErrContainerRefused) || err.Is(kErrProbeStalled) ||
      err.Is(util::kErrCanceled) || err.Is(util::kErrDeadlineExceeded) || IsPastProbeBound(err)) {
    return false;
  }
  std::string message = util::ToLower(err.message());
  for (std::string_view marker :
       {"i/o error", "input/output error", "invalid data found when processing input", "timed out", "connection reset",
        "resource temporarily unavailable", "broken pipe", "unexpected eof", "transport endpoint is not connected",
        "temporary failure", "stale file handle"}) {
    if (message.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace mediaprobe::ffprobe
