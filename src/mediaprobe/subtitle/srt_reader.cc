/*
 * Reads SRT with the shared cue reader; the null filter means no blocks are skipped.
 */
#include "mediaprobe/subtitle/reader_text.h"
#include "mediaprobe/subtitle/subtitles.h"

namespace mediaprobe::subtitle {

util::Result<Subtitles> ReadSrt(std::string_view text) {
  return internal::ReadTimedBlocks(internal::SplitLines(text), "srt", nullptr);
}

}  // namespace mediaprobe::subtitle
