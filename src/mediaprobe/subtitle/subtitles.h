#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace mediaprobe::subtitle {

// The text of a subtitle file as its readers see it: cues of lines, each line
// cut into text segments where styling markup stood; the script's own title
// for SSA/ASS.
struct SubtitleLine {
  std::vector<std::string> Segments;
};

struct SubtitleCue {
  std::vector<SubtitleLine> Lines;
};

struct Subtitles {
  std::string Title;
  std::vector<SubtitleCue> Cues;
};

using SubtitleReader = util::Result<Subtitles> (*)(std::string_view text);

util::Result<Subtitles> ReadSrt(std::string_view text);
util::Result<Subtitles> ReadVtt(std::string_view text);
util::Result<Subtitles> ReadAss(std::string_view text);

// The reader for a path's extension (".srt", ".vtt", ".ass", ".ssa" in any
// case); "unsupported subtitle extension: <ext>" for any other.
util::Result<SubtitleReader> ReaderForPath(std::string_view path);

util::Result<Subtitles> ParseSubtitleContent(std::string_view path, std::string_view text);

}  // namespace mediaprobe::subtitle
