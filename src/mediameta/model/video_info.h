#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// A plain video that matched nothing on TMDB, titled by its file name.
struct VideoInfo {
  std::string Title;
  std::string OriginalTitle;
  int64_t ProductionYear = 0;
};

util::Record<VideoInfo> DescribeRecord(util::TypeTag<VideoInfo>);

}  // namespace mediameta::model
