#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::command {

// The checks of a manual match, shared by the operator and by the match-task
// queue before it accepts a task; they come before any TMDB request.

inline constexpr util::ErrorId kErrInvalidManualScrapeTarget{"invalid manual scrape target"};
inline constexpr util::ErrorId kErrUnsupportedManualScrapeItemType{"unsupported media item type for manual scrape"};
inline constexpr util::ErrorId kErrDuplicateManualScrapeMedia{"duplicate manual scrape media"};
inline constexpr util::ErrorId kErrDuplicateManualScrapeEpisode{"duplicate manual scrape episode"};
inline constexpr util::ErrorId kErrManualScrapeBindingsEmpty{"manual scrape bindings is empty"};

// One file bound to one episode number of the chosen season.
struct ManualScrapeTVBinding {
  uint64_t MediaID = 0;
  int EpisodeNumber = 0;
};

// The id trimmed; it must be an unsigned decimal number. `kind` ("movie" or
// "series") and the id as given appear in the error.
util::Result<std::string> ValidateManualScrapeTMDBID(std::string_view kind, const std::string& id);
util::Status ValidateManualScrapeTVBindings(int season_number, const std::vector<ManualScrapeTVBinding>& bindings);
// Films, episodes and plain videos can be matched by hand.
util::Status ValidateManualScrapeSourceItem(const domain::MediaItem& item);

}  // namespace media::command
