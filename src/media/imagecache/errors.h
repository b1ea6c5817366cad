#pragma once

#include "util/error.h"

namespace media::imagecache {

// A URL that is not an HTTPS address of TMDB's image service with a path.
inline constexpr util::ErrorId kErrInvalidImageURL{"invalid image url"};
// No download worker became free in time.
inline constexpr util::ErrorId kErrImageDownloadQueueBusy{"image download queue is busy"};

}  // namespace media::imagecache
