#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_list_query.h"
#include "media/store/sql_args.h"

namespace media::store {

// A statement over media_items under construction: its source, joins,
// conditions and parameters, and the order that applies when the query names
// no sort key.
struct ListStatement {
  SqlArgs args;
  // " FROM ..." naming the rows media_items, with state rows where a quick
  // filter reads them.
  std::string from = " FROM media_items";
  std::string joins;
  // What whole rows of media_items need joined to be ordered by the same
  // keys as the statement and to carry the user's state row (columns of
  // media_user_states, null where the item has none).
  std::string page_joins;
  std::string default_order;

  // "<from><joins> WHERE ...", consuming the conditions.
  std::string TakeFrom();
};

// One row of a grouped count: the group's value as text (a boolean as "t"
// or "f") and its count.
struct GroupCount {
  std::string value;
  int64_t count = 0;
};

// The live rows of the user that the list query selects (quick filter,
// category, top-level rule and every other filter), not yet ordered.
ListStatement BuildMediaListBaseQuery(const std::string& user_id, const domain::NormalizedMediaListQuery& query);
// The query's filter conditions, one per dimension that a facet lifts; ""
// where the query sets none. The category "all" sets none: its types are
// the list's own, which the base query holds whatever the category.
struct MediaListFilterConditions {
  std::string category;
  std::string genre;
  std::string year;
  std::string language;
  std::string region;
  std::string resolution;
  std::string match;
  std::string watch;
};
MediaListFilterConditions BuildMediaListFilterConditions(SqlArgs& args, const domain::NormalizedMediaListQuery& query);

// The soft-deleted file-backed rows of the user for the trash lists; held
// ones only when `with_held`.
ListStatement BuildDeletedMediaListBaseQuery(const std::string& user_id, const domain::NormalizedMediaListQuery& query,
                                             bool with_held = false);

// The ORDER BY text of a normalised query: its sort key, or `default_order`.
std::string ResolveMediaListOrder(std::string_view default_order, const domain::NormalizedMediaListQuery& query);

// "media_items.item_type" equal to the one type or in the set, the types
// written into the statement.
std::string MediaItemTypeCondition(const std::vector<std::string>& types);

// EXISTS of a completed state of the item.
std::string MediaWatchedExistsSql();

}  // namespace media::store
