#include "mediaprobe/model/subtitle_scan_result.h"

#include "mediaprobe/model/json_fields.h"

namespace mediaprobe::model {

using internal::PutIfSet;

void to_json(util::Json& j, const SubtitleScanResult& v) {
  j = util::Json::object();
  PutIfSet(j, "format", v.Format);
  PutIfSet(j, "language", v.Language);
  PutIfSet(j, "secondaryLanguage", v.SecondaryLanguage);
  PutIfSet(j, "chineseVariant", v.ChineseVariant);
  PutIfSet(j, "title", v.Title);
  PutIfSet(j, "fileName", v.FileName);
  j["isBilingual"] = v.IsBilingual;
}

}  // namespace mediaprobe::model
