#pragma once

#include <string>
#include <vector>

#include "mediaprobe/model/subtitle_scan_result.h"
#include "util/error.h"

namespace mediaprobe {

// The external subtitle files of a video in the folder `folder` (see
// subtitle::ScanExternal).
util::Result<std::vector<model::SubtitleScanResult>> ScanExternalSubtitles(int folder, const std::string& video_name);

}  // namespace mediaprobe
