/*
 * Writes a change payload as a fresh JSON object, dropping whatever the target held before.
 */
#include "media/event/media_item_change.h"

namespace media::event {

void to_json(util::Json& j, const MediaItemChangePayload& p) {
  j = util::Json::object();
  j["type"] = p.Type;
  j["data"] = util::JsonArray(p.Data);
}

}  // namespace media::event
