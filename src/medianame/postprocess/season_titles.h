#pragma once

#include <string>
#include <string_view>

namespace medianame::postprocess {

// An episode's title with its season glued on ("鬼灭之刃2" in season 2) or a
// season range pack ("某剧1-3") cut back to the series title; a foreign part
// stays unless it is only picture-format words.
std::string NormalizeEpisodeSeasonDerivedTitle(std::string_view title, int season);

}  // namespace medianame::postprocess
