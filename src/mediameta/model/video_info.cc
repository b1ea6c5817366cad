/*
 * Describes the JSON form of a plain video: two titles and a year, each left out when empty.
 */
#include "mediameta/model/video_info.h"

namespace mediameta::model {

util::Record<VideoInfo> DescribeRecord(util::TypeTag<VideoInfo>) {
  using T = VideoInfo;
  return util::Record<T>()
      .OmitEmpty("title", &T::Title)
      .OmitEmpty("originalTitle", &T::OriginalTitle)
      .OmitEmpty("productionYear", &T::ProductionYear);
}

}  // namespace mediameta::model
