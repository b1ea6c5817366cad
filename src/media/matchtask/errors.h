#pragma once

#include "util/error.h"

namespace media::matchtask {

// A folder item to rescrape holds no plain video directly.
inline constexpr util::ErrorId ErrNoVideoMediaItemsForRescrape{"no video media items in directory for rescrape"};
// An item of a type no rescrape covers.
inline constexpr util::ErrorId ErrUnsupportedRescrapeItemType{"unsupported media item type for rescrape"};

}  // namespace media::matchtask
