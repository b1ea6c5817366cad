/*
 * Turns a normalised list request into the parts of a SQL statement without running it.
 * BuildMediaListBaseQuery covers the shown items and BuildDeletedMediaListBaseQuery the trash;
 * both fill a ListStatement with conditions and a default order, which ResolveMediaListOrder then
 * weighs against the requested sort key. Request values are bound as parameters, while item types
 * and orders are fixed text. Placeholders in the text belong to the statement's own `args`, so the
 * two must be kept together.
 */
#include "media/store/list_query.h"

#include <fmt/format.h>

#include <map>
#include <vector>

#include "media/domain/media_item_type.h"
#include "media/store/store.h"
#include "util/json.h"

namespace media::store {

using domain::NormalizedMediaListQuery;

namespace {
namespace list_query_cc {

namespace d = domain;

// The conditions must all hold, and the order applies when no usable sort key is asked for.
struct QuickFilter {
  std::vector<std::string> conditions;
  std::string default_order;
};

// These texts name media_user_states, so they work only in a statement that has that table in its
// FROM. A filter name that is not a key here finds nothing, which leaves the plain list.
// std::less<> allows a lookup by string_view without making a string.
const std::map<std::string, QuickFilter, std::less<>>& QuickFilters() {
  static const std::map<std::string, QuickFilter, std::less<>> filters = {
      {std::string(d::kMediaListFilterRecent),
       {{"media_user_states.last_watched_at IS NOT NULL"}, "media_user_states.last_watched_at DESC"}},
      {std::string(d::kMediaListFilterWatched),
       {{"media_user_states.completed_at IS NOT NULL"}, "media_user_states.completed_at DESC"}},
      {std::string(d::kMediaListFilterContinue),
       {{"media_user_states.last_watched_at IS NOT NULL", "media_user_states.progress_seconds > 0"},
        "media_user_states.last_watched_at DESC"}},
      {std::string(d::kMediaListFilterFavorite),
       {{"media_user_states.favorite_at IS NOT NULL"}, "media_user_states.favorite_at DESC"}},
  };
  return filters;
}

constexpr std::string_view kDefaultOrder = "media_items.id DESC";

// The join of the user's state rows to their items.
constexpr std::string_view kStateJoin =
    " JOIN media_user_states ON media_user_states.media_item_id = media_items.id AND media_user_states.user_id = "
    "media_items.user_id";

// The user's state rows, each with its live item: the few state rows are
// read first and their items by primary key (OFFSET 0 keeps the planner
// from scanning all items instead), whatever the other conditions. The
// item's columns stay unread (its lists stay in their TOAST) but for what
// the lists' conditions, orders, show keys and facets read; whole rows are
// read by id once a page is chosen.
constexpr std::string_view kStateRowsFirst =
    " FROM media_user_states CROSS JOIN LATERAL (SELECT * FROM media_items WHERE media_items.id = "
    "media_user_states.media_item_id AND media_items.user_id = media_user_states.user_id AND "
    "media_items.deleted_at IS NULL AND media_items.gone_at IS NULL OFFSET 0) AS media_items";

// The continue and favourite lists show seasons, episodes and rows inside
// folder items too.
bool IsWideFilter(std::string_view filter) {
  return filter == d::kMediaListFilterContinue || filter == d::kMediaListFilterFavorite;
}

// Seasons and episodes appear only under the wide filters; otherwise their series stands for them.
// The TV category under the favourite filter gives series, season and episode, but under the
// recent filter just series. Movie and other are the same either way.
std::vector<std::string> CategoryTypes(const NormalizedMediaListQuery& q) {
  auto types = [](std::initializer_list<std::string_view> list) {
    return std::vector<std::string>(list.begin(), list.end());
  };
  bool wide = IsWideFilter(q.Filter);
  if (q.Category == d::kMediaCategoryTV) {
    return wide ? types({d::kMediaItemTypeSeries, d::kMediaItemTypeSeason, d::kMediaItemTypeEpisode})
                : types({d::kMediaItemTypeSeries});
  }
  if (q.Category == d::kMediaCategoryMovie) return types({d::kMediaItemTypeMovie});
  if (q.Category == d::kMediaCategoryOther) return types({d::kMediaItemTypeDirectory, d::kMediaItemTypeVideo});
  if (wide) {
    return types({d::kMediaItemTypeMovie, d::kMediaItemTypeSeries, d::kMediaItemTypeSeason, d::kMediaItemTypeEpisode,
                  d::kMediaItemTypeDirectory, d::kMediaItemTypeVideo});
  }
  return types({d::kMediaItemTypeMovie, d::kMediaItemTypeSeries, d::kMediaItemTypeDirectory, d::kMediaItemTypeVideo});
}

void AddTypeCondition(SqlArgs& args, const std::vector<std::string>& types) {
  args.Where(MediaItemTypeCondition(types));
}

// A year of zero or less means no year filter; the empty string tells the caller to add no
// condition and nothing is bound.
std::string YearCondition(SqlArgs& args, const NormalizedMediaListQuery& q) {
  return q.Year > 0 ? "media_items.production_year = " + args.Arg(q.Year) : "";
}

std::string GenreCondition(SqlArgs& args, const NormalizedMediaListQuery& q) {
  // Containment of a one-genre array, bound as the array itself.
  if (q.Genre.empty()) return "";
  // Drama is bound as ["Drama"], so a whole genre name has to match and not a part of one.
  // Building it as JSON takes care of quotes inside the name.
  return "media_items.genres @> " + args.Arg(util::DumpJson(util::Json::array({q.Genre}))) + "::jsonb";
}

void AddYearAndGenre(SqlArgs& args, const NormalizedMediaListQuery& q) {
  // A braced list is evaluated from left to right, so the year takes its placeholder before the
  // genre.
  for (std::string c : {YearCondition(args, q), GenreCondition(args, q)}) {
    if (!c.empty()) args.Where(std::move(c));
  }
}

// The ORDER BY text of a sort key; the favourite keys only under the
// favourite filter.
std::string SortKeyOrder(std::string_view sort, std::string_view filter, std::string_view default_order) {
  // An unknown key falls back to the default order, so text from the request does not get into the
  // ORDER BY. A favourite-time key needs the favourite filter for the same fallback not to apply.
  const d::MediaListSortKey* key = d::FindMediaListSortKey(sort);
  if (!key || (key->FavoriteTime && filter != d::kMediaListFilterFavorite)) return std::string(default_order);
  return std::string(key->OrderBy);
}

}  // namespace list_query_cc
}  // namespace

// The item types are the code's own names, written into the statement as
// they are (they hold no quote), so that a prepared statement is planned
// once for the partial indexes of its types, whatever its parameters.
std::string MediaItemTypeCondition(const std::vector<std::string>& types) {
  // An empty list would come out as IN (''), which matches no named type, so callers pass at least
  // one.
  if (types.size() == 1) return fmt::format("media_items.item_type = '{}'", types[0]);
  return fmt::format("media_items.item_type IN ('{}')", fmt::join(types, "', '"));
}

// page_joins is not included; whoever builds the page query has to add it.
std::string ListStatement::TakeFrom() { return from + joins + args.TakeWhereSql(); }

// Refers to the outer row as media_items, so the surrounding query must use that name. An item
// with no state row counts as not watched.
std::string MediaWatchedExistsSql() {
  return "EXISTS (SELECT 1 FROM media_user_states WHERE media_user_states.user_id = media_items.user_id "
         "AND media_user_states.media_item_id = media_items.id AND media_user_states.completed_at IS NOT NULL)";
}

// Starts from the user's live items, switches to the state rows if a quick filter is set, then
// adds the folder rule and the request's filters.
ListStatement BuildMediaListBaseQuery(const std::string& user_id, const NormalizedMediaListQuery& q) {
  ListStatement st;
  SqlArgs& args = st.args;
  args.Where(LiveCondition());
  // The same placeholder serves both tables, so the user id is bound once.
  std::string user = args.Arg(user_id);
  args.Where("media_items.user_id = " + user);
  st.default_order = list_query_cc::kDefaultOrder;
  // Gives LEFT JOIN, which keeps items the user has no state row for.
  st.page_joins = fmt::format(" LEFT{}", list_query_cc::kStateJoin);
  if (auto it = list_query_cc::QuickFilters().find(q.Filter); it != list_query_cc::QuickFilters().end()) {
    // The subquery in this FROM is itself named media_items, so the conditions written for the
    // plain table still fit. As each row now starts from a state row, the page join no longer
    // needs LEFT.
    st.from = list_query_cc::kStateRowsFirst;
    st.page_joins = list_query_cc::kStateJoin;
    args.Where("media_user_states.user_id = " + user);
    for (const auto& c : it->second.conditions) args.Where(c);
    st.default_order = it->second.default_order;
  }
  if (!list_query_cc::IsWideFilter(q.Filter)) {
    // Hides what lies inside a folder item, while folder items themselves show at whatever depth.
    // The text has a bare OR, so it relies on Where keeping each condition apart from the others.
    args.Where(fmt::format("(media_items.item_type = '{}') OR (media_items.parent_id = 0)",
                           list_query_cc::d::kMediaItemTypeDirectory));
  }
  MediaListFilterConditions filters = BuildMediaListFilterConditions(args, q);
  // The category text is empty for the category All, but the types still have to be limited, or
  // seasons and episodes would appear in the plain list.
  if (filters.category.empty()) list_query_cc::AddTypeCondition(args, list_query_cc::CategoryTypes(q));
  for (std::string* c : {&filters.category, &filters.year, &filters.genre, &filters.language, &filters.region,
                         &filters.resolution, &filters.match, &filters.watch}) {
    if (!c->empty()) args.Where(std::move(*c));
  }
  return st;
}

// Each filter gets its own field, and an empty one means no condition. The values are bound to
// `args` at once, so the texts can be used only in a statement that has these same arguments.
MediaListFilterConditions BuildMediaListFilterConditions(SqlArgs& args, const NormalizedMediaListQuery& q) {
  MediaListFilterConditions f;
  if (q.Category != list_query_cc::d::kMediaCategoryAll) {
    f.category = MediaItemTypeCondition(list_query_cc::CategoryTypes(q));
  }
  f.year = list_query_cc::YearCondition(args, q);
  f.genre = list_query_cc::GenreCondition(args, q);
  if (!q.Language.empty()) f.language = "media_items.language = " + args.Arg(q.Language);
  if (!q.Region.empty()) {
    // Unpacks the array and compares each element as text, so the region must match an element
    // exactly.
    f.region =
        "EXISTS (SELECT 1 FROM jsonb_array_elements_text(media_items.regions::jsonb) AS region(value) WHERE "
        "region.value = " +
        args.Arg(q.Region) + ")";
  }
  if (!q.Resolution.empty()) {
    f.resolution = "media_items.resolution_label = " + args.Arg(q.Resolution);
  }
  if (q.MatchStatus == list_query_cc::d::kMediaMatchStatusMatched) {
    // Either id is enough: an episode with just its series' id counts as matched. Unmatched needs
    // both to be empty.
    f.match = "media_items.tmdb_id <> '' OR media_items.top_tmdb_id <> ''";
  } else if (q.MatchStatus == list_query_cc::d::kMediaMatchStatusUnmatched) {
    f.match = "media_items.tmdb_id = '' AND media_items.top_tmdb_id = ''";
  }
  if (q.WatchStatus == list_query_cc::d::kMediaWatchStatusWatched) {
    f.watch = MediaWatchedExistsSql();
  } else if (q.WatchStatus == list_query_cc::d::kMediaWatchStatusUnwatched) {
    f.watch = "NOT " + MediaWatchedExistsSql();
  }
  return f;
}

// Lists trashed files rather than titles: for TV that means episodes, where the shown list has
// series, and folder items are left out. Of the other filters in the request, only year and genre
// are applied.
ListStatement BuildDeletedMediaListBaseQuery(const std::string& user_id, const NormalizedMediaListQuery& q,
                                             bool with_held) {
  ListStatement st;
  SqlArgs& args = st.args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  args.Where("media_items.deleted_at IS NOT NULL");
  // A held row is no trash item.
  if (!with_held) args.Where("media_items.gone_at IS NULL");
  if (q.Category == list_query_cc::d::kMediaCategoryTV) {
    list_query_cc::AddTypeCondition(args, {std::string(list_query_cc::d::kMediaItemTypeEpisode)});
  } else if (q.Category == list_query_cc::d::kMediaCategoryMovie) {
    list_query_cc::AddTypeCondition(args, {std::string(list_query_cc::d::kMediaItemTypeMovie)});
  } else if (q.Category == list_query_cc::d::kMediaCategoryOther) {
    list_query_cc::AddTypeCondition(args, {std::string(list_query_cc::d::kMediaItemTypeVideo)});
  } else {
    list_query_cc::AddTypeCondition(
        args, {std::string(list_query_cc::d::kMediaItemTypeMovie), std::string(list_query_cc::d::kMediaItemTypeEpisode),
               std::string(list_query_cc::d::kMediaItemTypeVideo)});
  }
  list_query_cc::AddYearAndGenre(args, q);
  // Rows trashed by one statement share the same now(), so the id is needed to give them a fixed
  // order across pages.
  st.default_order = "media_items.deleted_at DESC, media_items.id DESC";
  return st;
}

// In the category other, folder items come first and the chosen order applies within each of the
// two groups: sorted by title, that is folders by title and then videos by title. The type is
// written out here and must stay equal to the stored item_type.
std::string ResolveMediaListOrder(std::string_view default_order, const NormalizedMediaListQuery& q) {
  std::string order = list_query_cc::SortKeyOrder(q.Sort, q.Filter, default_order);
  if (q.Category == list_query_cc::d::kMediaCategoryOther) {
    return "CASE WHEN media_items.item_type = 'Directory' THEN 0 ELSE 1 END ASC, " + order;
  }
  return order;
}

}  // namespace media::store
