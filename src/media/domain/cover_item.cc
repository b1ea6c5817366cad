#include "media/domain/cover_item.h"

namespace media::domain {

void to_json(util::Json& j, const MediaCoverItem& c) {
  j = util::Json::object();
  j["id"] = c.ID;
  j["itemType"] = c.ItemType;
  j["title"] = c.Title;
  j["poster"] = c.Poster;
  j["backdrop"] = c.Backdrop;
  j["path"] = c.Path;
  j["productionYear"] = c.ProductionYear;
}

}  // namespace media::domain
