/*
 * Reads ASS subtitle text into a title and a list of cues that hold only text. ReadAss walks the
 * lines once, carrying the current section and the current event format, and lets these decide
 * what each "key: value" line means. For a Dialogue line, EventFields cuts the value by that
 * format and DialogueLine turns the last field into segments.
 */
#include <fmt/format.h>

#include "mediaprobe/subtitle/reader_text.h"
#include "mediaprobe/subtitle/subtitles.h"
#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {
namespace ass_reader_cc {

// Applies to Dialogue lines until a Format line in the events section replaces it.
const std::vector<std::string> kDefaultEventFormat = {"Layer",   "Start",   "End",     "Style",  "Name",
                                                      "MarginL", "MarginR", "MarginV", "Effect", "Text"};

// The text field of a Dialogue line: override blocks cut it into segments,
// the SSA line breaks and hard spaces read as blanks.
SubtitleLine DialogueLine(std::string_view text) {
  SubtitleLine line;
  for (std::string& segment : internal::SplitMarkedUpLine(text).Segments) {
    for (std::string_view code : {"\\N", "\\n", "\\h"}) segment = util::ReplaceAll(segment, code, " ");
    line.Segments.push_back(std::move(segment));
  }
  return line;
}

// The fields of an event: `count` comma-separated values, the last one
// keeping every further comma.
std::vector<std::string_view> EventFields(std::string_view value, size_t count) {
  std::vector<std::string_view> fields;
  // Adding 1 on the left avoids unsigned wrap-around when count is 0. With count 3, "a,b,c,d"
  // gives "a", "b" and "c,d"; with too few commas the result is shorter than count.
  while (fields.size() + 1 < count) {
    size_t comma = value.find(',');
    if (comma == std::string_view::npos) break;
    fields.push_back(util::TrimSpace(value.substr(0, comma)));
    value = value.substr(comma + 1);
  }
  fields.push_back(value);
  return fields;
}

}  // namespace ass_reader_cc
}  // namespace

util::Result<Subtitles> ReadAss(std::string_view text) {
  Subtitles subs;
  std::string section;
  std::vector<std::string> format = ass_reader_cc::kDefaultEventFormat;
  std::vector<std::string_view> lines = internal::SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = util::TrimSpace(lines[i]);
    // A UTF-8 byte order mark would otherwise hide the opening bracket of a first-line section
    // header.
    if (i == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = util::ToLower(line);
      continue;
    }
    // Only the first colon splits, so the colons of clock times stay in the value.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = util::TrimSpace(line.substr(0, colon));
    std::string_view value = util::TrimSpace(line.substr(colon + 1));
    if (section == "[script info]" && util::EqualFold(key, "Title")) {
      subs.Title = std::string(value);
    } else if (section == "[events]" && util::EqualFold(key, "Format")) {
      format.clear();
      for (const std::string& field : util::Split(value, ",")) format.emplace_back(util::TrimSpace(field));
    } else if (section == "[events]" && util::EqualFold(key, "Dialogue")) {
      std::vector<std::string_view> fields = ass_reader_cc::EventFields(value, format.size());
      // A Dialogue line with fewer values than the format names is skipped without an error.
      if (fields.size() < format.size()) continue;
      for (size_t f = 0; f < format.size(); ++f) {
        bool is_time = util::EqualFold(format[f], "Start") || util::EqualFold(format[f], "End");
        // Times are checked but not stored in the cue; one that ParseClock rejects fails the whole
        // read, reported with a line number counted from 1.
        if (is_time && !internal::ParseClock(fields[f])) {
          return util::Fail(fmt::format("ass: line {}: invalid time {}", i + 1, fields[f]));
        }
      }
      SubtitleCue cue;
      cue.Lines.push_back(ass_reader_cc::DialogueLine(fields.back()));
      subs.Cues.push_back(std::move(cue));
    }
  }
  return subs;
}

}  // namespace mediaprobe::subtitle
