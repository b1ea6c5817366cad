#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace mediaprobe::ffprobe {

// The identity of an attempt killed because ffprobe outlived its time limit.
inline constexpr util::ErrorId kErrProbeStalled{"ffprobe stalled"};
// The identity of a file whose container is not one ffprobe may open.
inline constexpr util::ErrorId kErrContainerRefused{"unsupported container"};

// The demuxer that ffprobe detected and refused as not allowed ("hls"), or ""
// when standard error tells of no such refusal.
std::string RefusedContainer(std::string_view stderr_text);

// The reason ffprobe gave on standard error, on one line: the text after the
// last ": " (or ":"), at most the last 240 bytes behind "...".
std::string CompactProbeStderr(std::string_view text);

// "<err>: ffprobe stderr: <compact stderr>" keeping `err` as the cause, or
// `err` itself when standard error holds nothing.
util::Error FormatProbeCommandError(util::Error err, std::string_view stderr_text);

// True for a run stopped past one of ffprobe's bounds (memory, CPU time,
// output): the same file takes it there again.
bool IsPastProbeBound(const util::Error& err);

// True for failures that another attempt may cure (I/O errors, timeouts,
// damaged reads); never for a missing program, a refused container, a stalled run (another would
// stall as long), a run past its bounds or an ended context.
bool ShouldRetryProbeError(const util::Error& err);

}  // namespace mediaprobe::ffprobe
