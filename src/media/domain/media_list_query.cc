/*
 * Normalises and checks catalogue list requests, looks up their sort keys and bounds their pages.
 * Validation works on the normalised copy and returns it, so a caller goes on with the checked
 * values.
 */
#include "media/domain/media_list_query.h"

#include <algorithm>
#include <limits>

#include "media/domain/library_lookup.h"
#include "util/text.h"

namespace media::domain {

std::vector<std::string_view> MediaListSortNames(bool favorite_time) {
  std::vector<std::string_view> names;
  for (const MediaListSortKey& key : kMediaListSortKeys) {
    if (favorite_time || !key.FavoriteTime) names.push_back(key.Name);
  }
  return names;
}

// Matches the exact name, case included. The pointer leads into the constant table, so it stays
// valid and is not to be freed.
const MediaListSortKey* FindMediaListSortKey(std::string_view name) {
  for (const MediaListSortKey& key : kMediaListSortKeys) {
    if (key.Name == name) return &key;
  }
  return nullptr;
}

NormalizedMediaListQuery MediaListQuery::Normalize() const { return NormalizedMediaListQuery(*this); }

// Trimming turns a text filter of blanks into an empty one. Normalising a second time changes
// nothing.
NormalizedMediaListQuery::NormalizedMediaListQuery(const MediaListQuery& query) : MediaListQuery(query) {
  if (Source.empty()) Source = kMediaListSourceAll;
  if (Category.empty()) Category = kMediaCategoryAll;
  Genre = util::TrimSpace(Genre);
  Language = util::TrimSpace(Language);
  Region = util::TrimSpace(Region);
  Resolution = util::TrimSpace(Resolution);
}

util::Result<NormalizedMediaListQuery> ValidateMediaListQuery(const MediaListQuery& query) {
  NormalizedMediaListQuery q = query;
  if (q.Source == kMediaListSourceLibrary) {
    if (q.LibraryID == 0) return util::Fail("libraryId is required when source=library");
    if (!q.Filter.empty()) return util::Fail("filter is not supported when source=library");
    // A larger id would turn negative when converted to int64_t.
    if (q.LibraryID > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return util::Fail(kErrLibraryNotFound);
    }
  }
  const MediaListSortKey* sort = FindMediaListSortKey(q.Sort);
  // An unknown or empty sort gives null here and passes.
  if (sort && sort->FavoriteTime && q.Filter != kMediaListFilterFavorite) {
    return util::Fail("favoriteAt sort requires filter=favorite");
  }
  return q;
}

util::Record<PaginationMeta> DescribeRecord(util::TypeTag<PaginationMeta>) {
  using T = PaginationMeta;
  return util::Record<T>().Field("offset", &T::Offset).Field("limit", &T::Limit);
}

PaginationMeta PaginationMeta::Of(int64_t offset, int64_t limit) {
  // For example, limit 0 gives 50 and 500 gives 200. Clamping happens in 64 bits, before the
  // casts, so a huge offset cannot wrap to a negative int.
  if (limit <= 0) limit = kDefaultMediaListLimit;
  return {static_cast<int>(std::clamp<int64_t>(offset, 0, std::numeric_limits<int>::max())),
          static_cast<int>(std::min<int64_t>(limit, kMaxMediaListLimit))};
}

}  // namespace media::domain
