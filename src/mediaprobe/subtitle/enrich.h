#pragma once

#include <optional>
#include <string>

#include "mediaprobe/model/subtitle_scan_result.h"
#include "mediaprobe/subtitle/subtitles.h"

namespace mediaprobe::subtitle {

// The plain text of the cues, one trimmed segment a line; at most
// kDetectionTextBytes, the last segment cut on a UTF-8 boundary.
std::string CollectSubtitlePlainText(const Subtitles& parsed);

// Reads one subtitle file of the video's folder `folder` (a descriptor) and
// works out its languages, bilingual form and Chinese script. `language` and
// `title` are what its name told; a title keyword overrules the name's
// language. nullopt when the file cannot be read or parsed.
std::optional<model::SubtitleScanResult> EnrichExternalSubtitle(int folder, const std::string& file_name,
                                                                const std::string& language, const std::string& title);

}  // namespace mediaprobe::subtitle
