#pragma once

#include "util/error.h"

namespace media::command {

// Folder items (and any type but film, episode, video, season and series)
// cannot be rescraped or unmatched; the type follows the text.
inline constexpr util::ErrorId kErrUnsupportedRescrapeItemType{"unsupported media item type for rescrape"};
inline constexpr util::ErrorId kErrUnsupportedUnmatchItemType{"unsupported media item type for unmatch"};

}  // namespace media::command
