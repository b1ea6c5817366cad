/*
 * Checks the WebVTT header line, drops it, and hands the remaining lines to the shared cue reader
 * with a filter for blocks that hold no cues.
 */
#include "mediaprobe/subtitle/reader_text.h"
#include "mediaprobe/subtitle/subtitles.h"
#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {
namespace vtt_reader_cc {

bool IsMetadataBlock(std::string_view first_line) {
  for (std::string_view kind : {"NOTE", "STYLE", "REGION"}) {
    // The equality test goes first, so on the right the line is longer than the kind and the index
    // is in range. "NOTE x" matches, "NOTES" does not.
    if (first_line == kind || (first_line.starts_with(kind) && util::IsSpace(first_line[kind.size()]))) return true;
  }
  return false;
}

}  // namespace vtt_reader_cc
}  // namespace

util::Result<Subtitles> ReadVtt(std::string_view text) {
  std::vector<std::string_view> lines = internal::SplitLines(text);
  std::string_view header = lines.empty() ? "" : lines.front();
  if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
  // "WEBVTT" may stand alone or be followed by a space or tab: "WEBVTT - x" passes, "WEBVTTX"
  // fails.
  if (!header.starts_with("WEBVTT") || (header.size() > 6 && header[6] != ' ' && header[6] != '\t')) {
    return util::Fail("vtt: missing WEBVTT header");
  }
  // An empty text has already failed the header check, so there is a first line to erase.
  lines.erase(lines.begin());
  return internal::ReadTimedBlocks(lines, "vtt", &vtt_reader_cc::IsMetadataBlock);
}

}  // namespace mediaprobe::subtitle
