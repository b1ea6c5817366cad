#pragma once

#include <string>
#include <vector>

#include "mediaprobe/model/subtitle_scan_result.h"
#include "util/error.h"

namespace mediaprobe::subtitle {

// The subtitle files in a video's own folder (the descriptor `folder`)
// whose names repeat the video's name token by token, in byte order of
// their names, each with what its name and (for SRT, WebVTT and SSA/ASS) its
// content tell. A name that is not valid UTF-8 is left out with a warning:
// no text could name that file. Fails only when the folder cannot be listed.
util::Result<std::vector<model::SubtitleScanResult>> ScanExternal(int folder, const std::string& video_name);

}  // namespace mediaprobe::subtitle
