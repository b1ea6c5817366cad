/*
 * Shared parsing steps for subtitle formats made of blocks with "-->" timing lines. SplitLines
 * cuts the text, and ReadTimedBlocks runs over the lines as a small state machine that checks
 * timings through IsValidTimingLine and ParseClock and stores cue text through SplitMarkedUpLine.
 * Blank lines separate the blocks, so they must survive the splitting.
 */
#include "mediaprobe/subtitle/reader_text.h"

#include <fmt/format.h>

#include "util/text.h"

namespace mediaprobe::subtitle::internal {
namespace {
namespace reader_text_cc {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace reader_text_cc
}  // namespace

// The lines are views into `text`, which must outlive them. "a\r\n\nb" gives "a", "" and "b"; a
// line end at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::optional<int64_t> ParseClock(std::string_view text) {
  text = util::TrimSpace(text);
  std::string_view fraction;
  if (size_t dot = text.find_first_of(".,"); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
    // A separator with no digits after it, as in "00:01.", is rejected too.
    if (!reader_text_cc::AllDigits(fraction)) return std::nullopt;
  }
  std::vector<std::string> parts = util::Split(text, ":");
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  int64_t total = 0;
  for (const std::string& part : parts) {
    // Nine digits a part keep the total under 3.7e12 seconds, so the milliseconds fit easily in
    // int64_t.
    if (!reader_text_cc::AllDigits(part) || part.size() > 9) return std::nullopt;
    total = total * 60 + *util::ParseInt64(part);
  }
  int64_t ms = 0;
  // Reads exactly three digits, padding with zeros and cutting the rest: ".5" is 500 ms and
  // ".1234" is 123 ms, so "01:02,5" gives 62500.
  for (size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return total * 1000 + ms;
}

bool IsValidTimingLine(std::string_view line) {
  size_t arrow = line.find("-->");
  if (arrow == std::string_view::npos) return false;
  // Only the first field after the arrow must be a time; whatever follows it, such as WebVTT cue
  // settings, is ignored.
  auto end_fields = util::Fields(line.substr(arrow + 3));
  return ParseClock(line.substr(0, arrow)) && !end_fields.empty() && ParseClock(end_fields.front());
}

// Tags in <...> and {...} are dropped and split the text around them: "<i>Hi</i> Bob" gives "Hi"
// and " Bob". An opening sign that is never closed stays as text, as in "a < b".
SubtitleLine SplitMarkedUpLine(std::string_view line) {
  SubtitleLine out;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) out.Segments.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char open = line[i];
    if (open == '<' || open == '{') {
      size_t close = line.find(open == '<' ? '>' : '}', i + 1);
      if (close != std::string_view::npos) {
        flush();
        i = close;
        continue;
      }
    }
    current.push_back(open);
  }
  flush();
  return out;
}

util::Result<Subtitles> ReadTimedBlocks(const std::vector<std::string_view>& lines, std::string_view format,
                                        bool (*skip_block)(std::string_view first_line)) {
  Subtitles subs;
  enum class State { kBetween, kInCue, kSkipping } state = State::kBetween;
  bool block_start = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = util::TrimSpace(lines[i]);
    if (line.empty()) {
      state = State::kBetween;
      block_start = true;
      continue;
    }
    bool first_of_block = block_start;
    block_start = false;
    // Tested before the timing check, so a "-->" inside a skipped block does not start a cue.
    if (state == State::kSkipping) continue;
    if (line.find("-->") != std::string_view::npos) {
      // One bad timing line fails the whole read. The times are checked but not stored: the cue
      // added below starts out empty.
      if (!IsValidTimingLine(line))
        return util::Fail(fmt::format("{}: line {}: invalid timing {}", format, i + 1, line));
      subs.Cues.emplace_back();
      state = State::kInCue;
      continue;
    }
    // The callback sees only the first line after a blank one or the start, and no timing lines,
    // so it cannot drop a block in the middle.
    if (first_of_block && skip_block != nullptr && skip_block(line)) {
      state = State::kSkipping;
      continue;
    }
    // A cue number runs straight into the next cue when the blank line is missing.
    bool next_is_timing = i + 1 < lines.size() && lines[i + 1].find("-->") != std::string_view::npos;
    // "7" before a timing line is the next cue's number and is dropped, while "7" before other
    // text is dialogue and kept. Outside a cue, text lines are dropped, including the usual cue
    // numbers.
    if (state == State::kInCue && !(reader_text_cc::AllDigits(line) && next_is_timing)) {
      subs.Cues.back().Lines.push_back(SplitMarkedUpLine(line));
    }
  }
  return subs;
}

}  // namespace mediaprobe::subtitle::internal
