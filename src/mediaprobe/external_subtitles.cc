#include "mediaprobe/external_subtitles.h"

#include "mediaprobe/subtitle/scan.h"

namespace mediaprobe {

util::Result<std::vector<model::SubtitleScanResult>> ScanExternalSubtitles(const std::string& video_path) {
  return subtitle::ScanExternal(video_path);
}

}  // namespace mediaprobe
