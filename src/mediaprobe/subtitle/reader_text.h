#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediaprobe/subtitle/subtitles.h"

namespace mediaprobe::subtitle::internal {

// Lines of a text, any of "\n", "\r\n" and "\r" ending a line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Milliseconds of a clock text: "[h:]mm:ss" with an optional fraction after
// "." or ",", as SRT, WebVTT and SSA write it.
std::optional<int64_t> ParseClock(std::string_view text);

// True for a "start --> end" timing line whose two times are clocks
// (cue settings may follow the end time).
bool IsValidTimingLine(std::string_view line);

// A line of SRT or WebVTT cut into segments at "<...>" tags and "{...}"
// override blocks, which are dropped.
SubtitleLine SplitMarkedUpLine(std::string_view line);

// Reads the cues of SRT and WebVTT: a timing line starts a cue, the lines up
// to the next blank line are its text. `skip_block` names blocks to ignore
// (WebVTT NOTE, STYLE, REGION). Fails on a timing line with bad times.
util::Result<Subtitles> ReadTimedBlocks(const std::vector<std::string_view>& lines, std::string_view format,
                                        bool (*skip_block)(std::string_view first_line));

}  // namespace mediaprobe::subtitle::internal
