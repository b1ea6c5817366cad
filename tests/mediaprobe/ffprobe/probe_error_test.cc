/*
 * Pins how the stderr of a failed ffprobe run becomes a short error text and how the resulting
 * error decides on another run. The text is first cut down to its reason, then joined to the error
 * of the run, whose cause must survive the joining. The retry decision reads both: markers in the
 * text speak for another run, while certain causes rule it out.
 */
#include "mediaprobe/ffprobe/probe_error.h"

#include <gtest/gtest.h>

#include "mediaprobe/ffprobe/process.h"
#include "util/context.h"

namespace mediaprobe::ffprobe {
namespace {
namespace probe_error_test_cc {

TEST(CompactProbeStderr, KeepsTheReason) {
  struct Case {
    std::string input;
    std::string compact;
  };
  // A colon followed by a blank wins over a bare one, so "a: b:c" gives "b:c" and not "c". A colon
  // with nothing after it does not split the text.
  const Case cases[] = {
      {"", ""},
      {" \n\t ", ""},
      {"[matroska,webm @ 0x55] EBML header parsing failed\n/v/zeros.mkv: Invalid data found when processing input\n",
       "Invalid data found when processing input"},
      {"/v/a.mkv:  Input/output error  ", "Input/output error"},
      {"tail:colon", "colon"},
      {"ends with colon: ", "ends with colon:"},
      {"no separator at all", "no separator at all"},
      {"a: b:c", "b:c"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompactProbeStderr(c.input), c.compact) << c.input;

  // Of 300 characters the last 240 are kept, from index 60 on. The blank put there is trimmed, so
  // the result is "..." and the 239 characters from index 61.
  std::string long_reason(300, 'x');
  long_reason.replace(60, 1, " ");
  EXPECT_EQ(CompactProbeStderr("file: " + long_reason), "..." + long_reason.substr(60 + 1));
  // Exactly 240 characters still fit and get no dots.
  EXPECT_EQ(CompactProbeStderr("file: " + std::string(240, 'y')), std::string(240, 'y'));
}

TEST(RefusedContainer, NamesTheRefusedDemuxer) {
  struct Case {
    std::string stderr_text;
    std::string refused;
  };
  // Both the whitelist message and the bracketed name before it are needed: either one alone
  // yields no name.
  const Case cases[] = {
      {"[hls @ 0x55d1] Format not on whitelist 'matroska,mov'\n/v/a.mkv: Invalid argument\n", "hls"},
      {"[concat @ 0x1] Format not on whitelist 'mov'", "concat"},
      {"[matroska,webm @ 0x55] EBML header parsing failed\n/v/zeros.mkv: Invalid data found\n", ""},
      {"Format not on whitelist", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusedContainer(c.stderr_text), c.refused) << c.stderr_text;
}

TEST(FormatProbeCommandError, AddsStderrAndKeepsTheCause) {
  util::Error canceled(util::kErrCanceled);
  util::Error with_stderr = FormatProbeCommandError(canceled, "x.mkv: Broken pipe");
  EXPECT_EQ(with_stderr.message(), "context canceled: ffprobe stderr: Broken pipe");
  EXPECT_TRUE(with_stderr.Is(util::kErrCanceled));
  // Blank stderr adds nothing, not even the "ffprobe stderr" label.
  EXPECT_EQ(FormatProbeCommandError(util::Error("exit status 1"), " \n").message(), "exit status 1");
}

TEST(ShouldRetryProbeError, MarkersAndFinalErrors) {
  const std::string retry[] = {
      "exit status 1: ffprobe stderr: Input/output error",
      "exit status 1: ffprobe stderr: I/O error",
      "exit status 1: ffprobe stderr: Invalid data found when processing input",
      "Connection timed out",
      "Connection reset by peer",
      "Resource temporarily unavailable",
      "Broken pipe",
      "unexpected EOF",
      "Transport endpoint is not connected",
      "Temporary failure in name resolution",
      "Stale file handle",
  };
  for (const auto& text : retry) EXPECT_TRUE(ShouldRetryProbeError(util::Error(text))) << text;

  EXPECT_FALSE(ShouldRetryProbeError(util::Error("exit status 1: ffprobe stderr: No such file or directory")));
  EXPECT_FALSE(ShouldRetryProbeError(util::Error("[json.exception.parse_error.101] unexpected end of input")));
  // These three texts carry a retry marker, yet the deadline, the cancellation or the missing
  // program behind them decides.
  EXPECT_FALSE(ShouldRetryProbeError(util::Error::WithCause("timed out: ffprobe stderr: Input/output error",
                                                            util::Error(util::kErrDeadlineExceeded))));
  EXPECT_FALSE(ShouldRetryProbeError(util::Error::Wrap("broken pipe", util::Error(util::kErrCanceled))));
  EXPECT_FALSE(ShouldRetryProbeError(util::Error("i/o error: not found", kErrExecutableNotFound)));
}

}  // namespace probe_error_test_cc
}  // namespace
}  // namespace mediaprobe::ffprobe
