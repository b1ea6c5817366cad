#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "util/error.h"

namespace media::command {

// The checks of a manual match, shared by the operator and by the match-task
// queue before it accepts a task; they come before any TMDB request. The
// match then reads its rows once more, under its locks, and checks them with
// ManualScrapeSourceOf again.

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
// The row of a lookup, failing as the lookup did or as
// ValidateManualScrapeSourceItem does.
util::Result<domain::MediaItem> ManualScrapeSourceOf(util::Result<domain::MediaItem> row);

// A film match as checked: the row as read and the film id trimmed.
struct ManualScrapeMovieRequest {
  domain::MediaItem Read;
  std::string TmdbID;
};
// A season match as checked: the series id trimmed, and each binding with
// its row as read, in binding order.
struct ManualScrapeTVSeasonRequest {
  std::string SeriesTmdbID;
  int SeasonNumber = 0;
  std::vector<ManualScrapeTVBinding> Bindings;
  std::vector<domain::MediaItem> Reads;
};

// The film id, then the row: shown, of the user, and of a type that can be
// matched; the store's kErrRecordNotFound otherwise.
util::Result<ManualScrapeMovieRequest> CheckManualScrapeMovie(store::Store& st, const std::string& user_id,
                                                              uint64_t media_id, const std::string& movie_id);
// The series id, the season and bindings, then each binding's row as above.
util::Result<ManualScrapeTVSeasonRequest> CheckManualScrapeTVSeason(store::Store& st, const std::string& user_id,
                                                                    const std::string& series_id, int season_number,
                                                                    const std::vector<ManualScrapeTVBinding>& bindings);

}  // namespace media::command
