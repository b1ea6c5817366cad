#pragma once

#include <cstdint>
#include <string>

#include "media/domain/media_item_type.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// The item whose artwork stands for an overview tile.
struct MediaCoverItem {
  uint64_t ID = 0;
  MediaItemType ItemType;
  std::string Title;
  std::string Poster;
  std::string Backdrop;
  std::string Path;
  int64_t ProductionYear = 0;
};

util::Record<MediaCoverItem> DescribeRecord(util::TypeTag<MediaCoverItem>);

}  // namespace media::domain
