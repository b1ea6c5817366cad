#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/error.h"
#include "util/json_record.h"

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

// One sort key of a list and its ORDER BY text. The favourite-time keys
// order only a favourite list; elsewhere they give the filter's own order.
struct MediaListSortKey {
  std::string_view Name;
  std::string_view OrderBy;
  bool FavoriteTime = false;
};
inline constexpr MediaListSortKey kMediaListSortKeys[] = {
    {kMediaListSortCreatedAtDesc, "media_items.created_at DESC, media_items.id DESC"},
    {kMediaListSortCreatedAtAsc, "media_items.created_at ASC, media_items.id ASC"},
    {kMediaListSortFavoriteAtDesc, "media_user_states.favorite_at DESC, media_items.id DESC", true},
    {kMediaListSortFavoriteAtAsc, "media_user_states.favorite_at ASC, media_items.id ASC", true},
    {kMediaListSortTitleAsc, "media_items.title ASC, media_items.id DESC"},
    {kMediaListSortTitleDesc, "media_items.title DESC, media_items.id DESC"},
    {kMediaListSortYearDesc,
     "media_items.production_year DESC, COALESCE(NULLIF(media_items.release_date, ''), "
     "NULLIF(media_items.air_date, ''), '') DESC, media_items.id DESC"},
    {kMediaListSortYearAsc,
     "media_items.production_year ASC, COALESCE(NULLIF(media_items.release_date, ''), "
     "NULLIF(media_items.air_date, ''), '') ASC, media_items.id DESC"},
    {kMediaListSortRatingDesc, "media_items.vote_average DESC, media_items.id DESC"},
    {kMediaListSortRatingAsc, "media_items.vote_average ASC, media_items.id DESC"},
};
// The names of the sort keys in table order, the favourite-time keys only
// when asked for.
std::vector<std::string_view> MediaListSortNames(bool favorite_time);
// The key of that name; null for a name outside the table.
const MediaListSortKey* FindMediaListSortKey(std::string_view name);

// The page of a list when the request names none, and the largest page.
inline constexpr int kDefaultMediaListLimit = 50;
inline constexpr int kMaxMediaListLimit = 200;

// The page of a list: the rows skipped, and the most rows it holds. The
// answers of lists echo it.
struct PaginationMeta {
  int Offset = 0;
  int Limit = 0;

  // The page a request asks for: a negative offset is 0 (and one past the
  // largest int is that int, past every catalogue), a limit of 0 or less is
  // the default page and one above the largest page is the largest page.
  static PaginationMeta Of(int64_t offset, int64_t limit);
};
util::Record<PaginationMeta> DescribeRecord(util::TypeTag<PaginationMeta>);

class NormalizedMediaListQuery;

// One catalogue list request: filters, category and order. Values outside
// the enumerations add no condition (category: "all"; sort: the default).
// The list routes and the list tools read it by its description, and the
// answers echo it normalised.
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
  NormalizedMediaListQuery Normalize() const;
};

// A list query as Normalize leaves it, so that the querier and the store
// take it as it is. Made from any query, which it normalises once.
class NormalizedMediaListQuery : public MediaListQuery {
 public:
  NormalizedMediaListQuery() : NormalizedMediaListQuery(MediaListQuery{}) {}
  NormalizedMediaListQuery(const MediaListQuery& query);  // NOLINT(google-explicit-constructor)
};

// The fields of a list query in their JSON order, each with the help text
// that the list tools' schemas show when `help` is set.
template <typename T>
util::Record<T> MediaListQueryFields(bool help) {
  static_assert(std::is_base_of_v<MediaListQuery, T>);
  using Q = MediaListQuery;
  auto text = [help](const char* s) { return help ? std::string(s) : std::string(); };
  return util::Record<T>()
      .template Field<MediaListSource>("source", &Q::Source, text("来源范围，可选 all 或 library"))
      .template Field<uint64_t>("libraryId", &Q::LibraryID, text("媒体库 ID；当 source=library 时必填"))
      .template Field<MediaListFilter>("filter", &Q::Filter, text("快捷筛选，可选 recent、favorite、watched、continue"))
      .template Field<MediaCategory>("category", &Q::Category, text("媒体分类，可选 all、movie、tv、other"))
      .template Field<std::string>("genre", &Q::Genre, text("类型名称"))
      .template Field<std::string>("language", &Q::Language, text("语言代码"))
      .template Field<std::string>("region", &Q::Region, text("地区代码或名称"))
      .template Field<int64_t>("year", &Q::Year, text("年份"))
      .template Field<std::string>("resolution", &Q::Resolution, text("分辨率标签"))
      .template Field<MediaMatchStatus>("matchStatus", &Q::MatchStatus, text("匹配状态，可选 matched 或 unmatched"))
      .template Field<MediaWatchStatus>("watchStatus", &Q::WatchStatus, text("观看状态，可选 watched 或 unwatched"))
      .template Field<MediaListSort>("sort", &Q::Sort, text("排序方式"));
}
// As the list tools read it, with help texts; as the answers echo it,
// without.
inline util::Record<MediaListQuery> DescribeRecord(util::TypeTag<MediaListQuery>) {
  return MediaListQueryFields<MediaListQuery>(true);
}
inline util::Record<NormalizedMediaListQuery> DescribeRecord(util::TypeTag<NormalizedMediaListQuery>) {
  return MediaListQueryFields<NormalizedMediaListQuery>(false);
}

// The query normalised, when it keeps the rules across its fields that the
// list routes and the list tools share: a library list names its library
// and takes no quick filter, and the favourite-time sorts need the
// favourite filter. A library id past the stored ids names no library (the
// library side's not-found).
util::Result<NormalizedMediaListQuery> ValidateMediaListQuery(const MediaListQuery& query);

}  // namespace media::domain
