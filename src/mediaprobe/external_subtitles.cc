/*
 * Forwards the search for a video's external subtitles to the subtitle module, passing its result
 * on.
 */
#include "mediaprobe/external_subtitles.h"

#include "mediaprobe/subtitle/scan.h"

namespace mediaprobe {

util::Result<std::vector<model::SubtitleScanResult>> ScanExternalSubtitles(int folder, const std::string& video_name) {
  return subtitle::ScanExternal(folder, video_name);
}

}  // namespace mediaprobe
