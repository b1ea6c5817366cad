#include "mediameta/model/video_info.h"

#include "mediameta/model/json_omit.h"

namespace mediameta::model {

void to_json(util::Json& j, const VideoInfo& v) {
  j = util::Json::object();
  PutOmitEmpty(j, "title", v.Title);
  PutOmitEmpty(j, "originalTitle", v.OriginalTitle);
  PutOmitEmpty(j, "productionYear", v.ProductionYear);
}

}  // namespace mediameta::model
