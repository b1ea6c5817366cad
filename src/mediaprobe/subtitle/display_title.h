#pragma once

#include <string>
#include <string_view>

#include "mediaprobe/model/subtitle_scan_result.h"

namespace mediaprobe::subtitle {

// The short Chinese label of a Chinese subtitle ("简英双字", "繁中"...); ""
// when none applies.
std::string BuildDisplayTitle(const model::SubtitleScanResult& result);

// True when a subtitle's title says too little to keep: blank, one digit, or
// only a release group's name while a label exists.
bool ShouldReplaceTitle(std::string_view title, std::string_view label);

}  // namespace mediaprobe::subtitle
