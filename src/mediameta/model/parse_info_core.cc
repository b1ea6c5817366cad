#include "mediameta/model/parse_info_core.h"

#include "mediameta/model/json_omit.h"

namespace mediameta::model {

void to_json(util::Json& j, const ParseInfoCore& p) {
  j = util::Json::object();
  PutOmitEmpty(j, "title", p.Title);
  PutOmitEmpty(j, "year", p.Year);
  PutOmitEmpty(j, "season", p.Season);
  PutOmitEmpty(j, "episode", p.Episode);
  PutOmitEmpty(j, "specialKind", p.SpecialKind);
  PutOmitEmpty(j, "fileKey", p.FileKey);
  PutOmitEmpty(j, "resolution", p.Resolution);
  PutOmitEmpty(j, "quality", p.Quality);
  PutOmitEmpty(j, "codec", p.Codec);
  PutOmitEmpty(j, "audio", p.Audio);
  PutOmitEmpty(j, "group", p.Group);
  PutOmitEmpty(j, "language", p.Language);
}

}  // namespace mediameta::model
