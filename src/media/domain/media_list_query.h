#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace media::domain {

// Where a list comes from; the store always lists the whole catalogue.
using MediaListSource = std::string;
inline constexpr std::string_view kMediaListSourceAll = "all";
inline constexpr std::string_view kMediaListSourceLibrary = "library";

// The quick filters of a list, each over the user's states.
using MediaListFilter = std::string;
inline constexpr std::string_view kMediaListFilterRecent = "recent";
inline constexpr std::string_view kMediaListFilterFavorite = "favorite";
inline constexpr std::string_view kMediaListFilterWatched = "watched";
inline constexpr std::string_view kMediaListFilterContinue = "continue";

using MediaCategory = std::string;
inline constexpr std::string_view kMediaCategoryAll = "all";
inline constexpr std::string_view kMediaCategoryMovie = "movie";
inline constexpr std::string_view kMediaCategoryTV = "tv";
inline constexpr std::string_view kMediaCategoryOther = "other";

// "matched": the item has a TMDB id of its own or of its series.
using MediaMatchStatus = std::string;
inline constexpr std::string_view kMediaMatchStatusMatched = "matched";
inline constexpr std::string_view kMediaMatchStatusUnmatched = "unmatched";

// "watched": the user's state of the item has a completion time.
using MediaWatchStatus = std::string;
inline constexpr std::string_view kMediaWatchStatusWatched = "watched";
inline constexpr std::string_view kMediaWatchStatusUnwatched = "unwatched";

using MediaListSort = std::string;
inline constexpr std::string_view kMediaListSortCreatedAtDesc = "createdAtDesc";
inline constexpr std::string_view kMediaListSortCreatedAtAsc = "createdAtAsc";
inline constexpr std::string_view kMediaListSortFavoriteAtDesc = "favoriteAtDesc";
inline constexpr std::string_view kMediaListSortFavoriteAtAsc = "favoriteAtAsc";
inline constexpr std::string_view kMediaListSortTitleAsc = "titleAsc";
inline constexpr std::string_view kMediaListSortTitleDesc = "titleDesc";
inline constexpr std::string_view kMediaListSortYearDesc = "yearDesc";
inline constexpr std::string_view kMediaListSortYearAsc = "yearAsc";
inline constexpr std::string_view kMediaListSortRatingDesc = "ratingDesc";
inline constexpr std::string_view kMediaListSortRatingAsc = "ratingAsc";

// One catalogue list request: filters, category and order. Values outside
// the enumerations add no condition (category: "all"; sort: the default).
struct MediaListQuery {
  MediaListSource Source;
  uint64_t LibraryID = 0;
  MediaListFilter Filter;
  MediaCategory Category;
  std::string Genre;
  std::string Language;
  std::string Region;
  int64_t Year = 0;
  std::string Resolution;
  MediaMatchStatus MatchStatus;
  MediaWatchStatus WatchStatus;
  MediaListSort Sort;

  // A copy with empty source and category as "all" and the four text
  // filters trimmed.
  MediaListQuery Normalize() const;
};

}  // namespace media::domain
