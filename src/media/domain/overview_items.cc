#include "media/domain/overview_items.h"

namespace media::domain {

void to_json(util::Json& j, const MediaGenreOverviewItem& o) {
  j = util::Json::object();
  j["value"] = o.Value;
  j["count"] = o.Count;
  j["coverItem"] = o.CoverItem;
}

void to_json(util::Json& j, const MediaYearOverviewItem& o) {
  j = util::Json::object();
  j["value"] = o.Value;
  j["count"] = o.Count;
  j["coverItem"] = o.CoverItem;
}

}  // namespace media::domain
