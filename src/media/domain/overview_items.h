#pragma once

#include <cstdint>
#include <string>

#include "media/domain/cover_item.h"
#include "util/json.h"

namespace media::domain {

// A browse tile of one genre: its item count and a cover.
struct MediaGenreOverviewItem {
  std::string Value;
  int64_t Count = 0;
  MediaCoverItem CoverItem;
};

// A browse tile of one production year: its item count and a cover.
struct MediaYearOverviewItem {
  int64_t Value = 0;
  int64_t Count = 0;
  MediaCoverItem CoverItem;
};

util::Record<MediaGenreOverviewItem> DescribeRecord(util::TypeTag<MediaGenreOverviewItem>);
util::Record<MediaYearOverviewItem> DescribeRecord(util::TypeTag<MediaYearOverviewItem>);

}  // namespace media::domain
