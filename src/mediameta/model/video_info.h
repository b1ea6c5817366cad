#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"

namespace mediameta::model {

// A plain video that matched nothing on TMDB, titled by its file name.
struct VideoInfo {
  std::string Title;
  std::string OriginalTitle;
  int64_t ProductionYear = 0;
};

void to_json(util::Json& j, const VideoInfo& video);

}  // namespace mediameta::model
