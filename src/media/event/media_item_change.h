#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_item.h"
#include "util/json.h"

namespace media::event {

// What happened to the items of a change event.
using MediaItemChangeType = std::string;
inline constexpr std::string_view kMediaItemChangeAdd = "add";
inline constexpr std::string_view kMediaItemChangeRefresh = "refresh";
inline constexpr std::string_view kMediaItemChangeDelete = "delete";

// The topic of item change events below the user's service key.
inline constexpr std::string_view kMediaItemChangeTopic = "MediaItem.Change";

// The payload of an item change event. One payload is shared by every
// listener of the event, so it travels as a pointer to const.
struct MediaItemChangePayload {
  MediaItemChangeType Type;
  std::vector<domain::MediaItem> Data;
};

using MediaItemChangePayloadPtr = std::shared_ptr<const MediaItemChangePayload>;

void to_json(util::Json& j, const MediaItemChangePayload& p);

}  // namespace media::event
