#pragma once

#include "util/error.h"

namespace media::matchtask {

// A folder item to rescrape holds no plain video directly.
inline constexpr util::ErrorId kErrNoVideoMediaItemsForRescrape{"no video media items in directory for rescrape"};

}  // namespace media::matchtask
