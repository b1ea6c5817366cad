/*
 * Answers questions about the series, season and episode tree in media_items, for one user per
 * call. The tree is held in TMDB ids on the rows: parent_tmdb_id leads one level up and
 * top_tmdb_id leads to the series. Each query collects its conditions and bound values in an
 * SqlArgs, then runs through SelectItems, CountItems or Exec, and a failed query comes back as a
 * failed Result. Methods differ in which rows they leave out, some using LiveCondition() and
 * others testing deleted_at alone, so they are not interchangeable.
 */
#include <fmt/format.h>

#include <algorithm>

#include "media/domain/media_item_type.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace tv_hierarchy_cc {

// Real seasons (and season 0) first, then the specials season -2, then the
// unknown season -1, then anything else.
constexpr std::string_view kSeasonRank =
    "CASE WHEN season_number >= 0 THEN 0 WHEN season_number = -2 THEN 1 WHEN season_number = -1 THEN 2 ELSE 3 END";

// What a season's summary keeps of its row, and its series.
const db::RowTable<MediaItem>& SeasonSummaryColumns() {
  // Built on the first call and never freed, so the reference stays valid until the process ends.
  // The same table must write the SELECT list and read the rows, and top_tmdb_id has to stay in it
  // because the summaries are grouped by that field.
  static const auto* table = new db::RowTable<MediaItem>(
      ItemTable().Only({"id", "title", "original_title", "production_year", "tmdb_id", "top_tmdb_id", "air_date",
                        "season_number", "season_episode_count", "poster", "backdrop"}));
  return *table;
}

}  // namespace tv_hierarchy_cc
}  // namespace

util::Result<std::vector<MediaItem>> Store::ListMediaByParentTmdbID(const std::string& user_id,
                                                                    const std::string& parent_tmdb_id, int offset,
                                                                    int limit) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("parent_tmdb_id = " + args.Arg(parent_tmdb_id));
  args.Where(LiveCondition());
  // The rank must come before season_number, or -2 and -1 would sort ahead of season 0. Seasons
  // -1, 2, -2 and 0 come out as 0, 2, -2, -1, and a null season_number gets rank 3 and goes last.
  // The final id settles ties, so that rows do not move between pages.
  std::string tail = fmt::format("ORDER BY {} ASC, season_number ASC, episode_number ASC, production_year ASC, id ASC",
                                 tv_hierarchy_cc::kSeasonRank);
  // A limit of zero or less returns all rows and ignores the offset too. A negative offset is
  // raised to 0, since PostgreSQL rejects it: limit 20 with offset -5 gives the first 20 rows.
  if (limit > 0) tail += fmt::format(" LIMIT {} OFFSET {}", args.Arg(limit), args.Arg(std::max(offset, 0)));
  return SelectItems(args, tail);
}

// Uses the same three conditions as ListMediaByParentTmdbID, so the result is the total across its
// pages. Change the conditions in both or the totals drift apart.
util::Result<int64_t> Store::CountMediaByParentTmdbID(const std::string& user_id, const std::string& parent_tmdb_id) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("parent_tmdb_id = " + args.Arg(parent_tmdb_id));
  args.Where(LiveCondition());
  return CountItems(args);
}

// Maps each series id to its live seasons in display order. A series without live seasons has no
// key in the map, so callers must allow for a missing entry.
util::Result<std::map<std::string, std::vector<domain::MediaSeasonSummary>>> Store::ListSeasonSummariesBySeriesTmdbIDs(
    const std::string& user_id, const std::vector<std::string>& series_tmdb_ids) {
  std::map<std::string, std::vector<domain::MediaSeasonSummary>> by_series;
  if (series_tmdb_ids.empty()) return by_series;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(MediaItemTypeCondition({std::string(domain::kMediaItemTypeSeason)}));
  args.Where("top_tmdb_id = " + args.TextList(series_tmdb_ids));
  args.Where(LiveCondition());
  const auto& columns = tv_hierarchy_cc::SeasonSummaryColumns();
  auto rows = Exec(fmt::format("SELECT {} FROM media_items{} ORDER BY top_tmdb_id ASC, {} ASC, season_number ASC, "
                               "production_year ASC, id ASC",
                               columns.SelectList(), args.WhereSql(), tv_hierarchy_cc::kSeasonRank),
                   args.params());
  if (!rows) return util::Fail(rows.error());
  // Rows are appended as they arrive, so each vector keeps the order of the query. One row that
  // cannot be read fails the whole call and no partial map is returned.
  for (const auto& row : *rows) {
    auto season = columns.Read(row);
    if (!season) return util::Fail(season.error());
    by_series[season->TopTmdbID].push_back(domain::NewMediaSeasonSummary(*season));
  }
  return by_series;
}

// Counts live episodes per season in one grouped query. GROUP BY makes no row for a season without
// matches, so a missing key means zero.
util::Result<std::map<std::string, int64_t>> Store::CountEpisodesBySeasonTmdbIDs(
    const std::string& user_id, const std::vector<std::string>& season_tmdb_ids) {
  std::map<std::string, int64_t> counts;
  if (season_tmdb_ids.empty()) return counts;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(MediaItemTypeCondition({std::string(domain::kMediaItemTypeEpisode)}));
  args.Where("parent_tmdb_id = " + args.TextList(season_tmdb_ids));
  args.Where(LiveCondition());
  auto result =
      Exec("SELECT parent_tmdb_id, COUNT(*) AS count FROM media_items" + args.WhereSql() + " GROUP BY parent_tmdb_id",
           args.params());
  if (!result) return util::Fail(result.error());
  for (const auto& row : *result) counts[row[0].as<std::string>()] = row[1].as<int64_t>();
  return counts;
}

// Counts the episodes of a season apart from the excluded ids: with episodes 11, 12 and 13 and 12
// excluded, the result is 2.
util::Result<int64_t> Store::CountSiblings(const std::string& user_id, const std::string& season_tmdb_id,
                                           const std::vector<uint64_t>& exclude_ids, bool include_deleted) {
  SqlArgs args;
  args.Where(fmt::format("user_id = {} AND item_type = {} AND parent_tmdb_id = {}", args.Arg(user_id),
                         args.Arg(domain::kMediaItemTypeEpisode), args.Arg(season_tmdb_id)));
  if (!exclude_ids.empty()) args.Where("NOT (id = " + args.IDList(exclude_ids) + ")");
  // Tests deleted_at alone and not LiveCondition(), so an episode with gone_at set still counts as
  // a sibling.
  if (!include_deleted) args.Where("deleted_at IS NULL");
  return CountItems(args);
}

util::Result<int64_t> Store::CountSiblingEpisodes(const std::string& user_id, const std::string& season_tmdb_id,
                                                  const std::vector<uint64_t>& exclude_ids) {
  return CountSiblings(user_id, season_tmdb_id, exclude_ids, false);
}

util::Result<int64_t> Store::CountSiblingEpisodesIncludingDeleted(const std::string& user_id,
                                                                  const std::string& season_tmdb_id,
                                                                  const std::vector<uint64_t>& exclude_ids) {
  return CountSiblings(user_id, season_tmdb_id, exclude_ids, true);
}

// Matches on top_tmdb_id, so seasons and episodes are counted together: two seasons of ten
// episodes each give 22. The series row is kept out by the item_type condition.
util::Result<int64_t> Store::CountChildrenOfSeries(const std::string& user_id, const std::string& series_tmdb_id,
                                                   const std::vector<uint64_t>& exclude_ids, bool include_deleted) {
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where(fmt::format("item_type IN ({}, {})", args.Arg(domain::kMediaItemTypeEpisode),
                         args.Arg(domain::kMediaItemTypeSeason)));
  args.Where("top_tmdb_id = " + args.Arg(series_tmdb_id));
  if (!exclude_ids.empty()) args.Where("NOT (id = " + args.IDList(exclude_ids) + ")");
  if (!include_deleted) args.Where("deleted_at IS NULL");
  return CountItems(args);
}

util::Result<int64_t> Store::CountSeriesChildren(const std::string& user_id, const std::string& series_tmdb_id,
                                                 const std::vector<uint64_t>& exclude_ids) {
  return CountChildrenOfSeries(user_id, series_tmdb_id, exclude_ids, false);
}

util::Result<int64_t> Store::CountSeriesChildrenIncludingDeleted(const std::string& user_id,
                                                                 const std::string& series_tmdb_id,
                                                                 const std::vector<uint64_t>& exclude_ids) {
  return CountChildrenOfSeries(user_id, series_tmdb_id, exclude_ids, true);
}

// Lists the episodes of a season, or the seasons and episodes of a series.
util::Result<std::vector<MediaItem>> Store::ListTVDescendants(const std::string& user_id, const MediaItem& item,
                                                              bool include_deleted) {
  // Without this check an empty id would be compared with the parent and top columns, and could
  // match unrelated rows that store an empty id.
  if (item.TmdbID.empty()) return std::vector<MediaItem>();
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  if (item.ItemType == domain::kMediaItemTypeSeason) {
    args.Where(fmt::format("item_type = {} AND parent_tmdb_id = {}", args.Arg(domain::kMediaItemTypeEpisode),
                           args.Arg(item.TmdbID)));
  } else if (item.ItemType == domain::kMediaItemTypeSeries) {
    // Bound once, and its placeholder text is used in both branches below.
    std::string id = args.Arg(item.TmdbID);
    args.Where(fmt::format("(item_type = {} AND top_tmdb_id = {}) OR (item_type = {} AND top_tmdb_id = {})",
                           args.Arg(domain::kMediaItemTypeSeason), id, args.Arg(domain::kMediaItemTypeEpisode), id));
  } else {
    // Episodes and other types have nothing beneath them, which is an empty result and not an
    // error.
    return std::vector<MediaItem>();
  }
  if (!include_deleted) args.Where(LiveCondition());
  return SelectItems(args, "ORDER BY id ASC");
}

// Finds the series of a season, or the season and series of an episode, by the ids stored on the
// item. Other item types give an empty list.
util::Result<std::vector<MediaItem>> Store::ListTVAncestors(const std::string& user_id, const MediaItem& item,
                                                            bool include_deleted) {
  std::vector<std::string> relatives;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  // Binds values only when the id is present, so an episode without a ParentTmdbID still finds its
  // series, and no parameter is left without a place in the SQL.
  auto relative = [&](std::string_view type, const std::string& tmdb_id) {
    if (!tmdb_id.empty()) {
      relatives.push_back(fmt::format("(item_type = {} AND tmdb_id = {})", args.Arg(type), args.Arg(tmdb_id)));
    }
  };
  if (item.ItemType == domain::kMediaItemTypeSeason) {
    relative(domain::kMediaItemTypeSeries, item.TopTmdbID);
  } else if (item.ItemType == domain::kMediaItemTypeEpisode) {
    relative(domain::kMediaItemTypeSeason, item.ParentTmdbID);
    relative(domain::kMediaItemTypeSeries, item.TopTmdbID);
  }
  // Must return before relatives[0] is read. A query without this condition would also select
  // every item of the user.
  if (relatives.empty()) return std::vector<MediaItem>();
  std::string any = relatives[0];
  for (size_t i = 1; i < relatives.size(); ++i) any += " OR " + relatives[i];
  args.Where(any);
  if (!include_deleted) args.Where(LiveCondition());
  // Sorted by id and not by level, so callers must look at ItemType to tell the season from the
  // series.
  return SelectItems(args, "ORDER BY id ASC");
}

}  // namespace media::store
