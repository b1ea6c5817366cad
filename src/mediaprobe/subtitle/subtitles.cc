/*
 * Picks a reader function by file extension and can run it at once on text already in memory. The
 * path is used just for its extension; no file is opened here.
 */
#include "mediaprobe/subtitle/subtitles.h"

#include "util/slashpath.h"
#include "util/text.h"

namespace mediaprobe::subtitle {

util::Result<SubtitleReader> ReaderForPath(std::string_view path) {
  std::string ext = util::ExtPath(path);
  std::string lower = util::ToLower(ext);
  if (lower == ".srt") return &ReadSrt;
  if (lower == ".vtt") return &ReadVtt;
  if (lower == ".ass" || lower == ".ssa") return &ReadAss;
  // Reports the extension as ExtPath returned it, not the lower-cased copy.
  return util::Fail("unsupported subtitle extension: " + ext);
}

util::Result<Subtitles> ParseSubtitleContent(std::string_view path, std::string_view text) {
  auto reader = ReaderForPath(path);
  if (!reader) return util::Fail(reader.error());
  return (*reader)(text);
}

}  // namespace mediaprobe::subtitle
