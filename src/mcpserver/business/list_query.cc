#include "mcpserver/business/list_query.h"

#include <algorithm>
#include <limits>

namespace mcpserver::business {

namespace domain = media::domain;

util::Result<domain::MediaListQuery> ValidateListMediaQuery(const ListMediaInput& in) {
  domain::MediaListQuery q;
  q.Source = in.Source;
  q.LibraryID = in.LibraryID;
  q.Filter = in.Filter;
  q.Category = in.Category;
  q.Genre = in.Genre;
  q.Language = in.Language;
  q.Region = in.Region;
  q.Year = in.Year;
  q.Resolution = in.Resolution;
  q.MatchStatus = in.MatchStatus;
  q.WatchStatus = in.WatchStatus;
  q.Sort = in.Sort;
  q = q.Normalize();
  if (q.Source == domain::kMediaListSourceLibrary) {
    if (q.LibraryID == 0) return util::Fail("libraryId is required when source=library");
    if (!q.Filter.empty()) return util::Fail("filter is not supported when source=library");
  }
  bool favorite_sort = q.Sort == domain::kMediaListSortFavoriteAtAsc || q.Sort == domain::kMediaListSortFavoriteAtDesc;
  if (favorite_sort && q.Filter != domain::kMediaListFilterFavorite) {
    return util::Fail("favoriteAt sort requires filter=favorite");
  }
  return q;
}

media::api::PaginationMeta NormalizePagination(int64_t offset, int64_t limit) {
  if (limit <= 0) limit = 50;
  return {static_cast<int>(std::clamp<int64_t>(offset, 0, std::numeric_limits<int>::max())),
          static_cast<int>(std::min<int64_t>(limit, 200))};
}

}  // namespace mcpserver::business
