/*
 * Builds a user's genre and year tiles, each with a value, an item count and one cover. Both lists
 * start from the base list query with default settings and must add their join or condition before
 * TakeFrom turns it into SQL. A window count puts the group's size on each row, so one statement
 * yields counts and covers together. The year cover is picked in SQL; genre covers are picked
 * here, because each choice depends on the tiles before it.
 */
#include <fmt/format.h>

#include <unordered_set>

#include "media/store/list_query.h"
#include "media/store/store.h"
#include "util/text.h"

namespace media::store {

using domain::MediaGenreOverviewItem;
using domain::MediaYearOverviewItem;

namespace {
namespace overviews_cc {

using domain::MediaCoverItem;

// ScanCover reads these by position, and both outer selects list them again by hand after value
// and count, so a change of order must be made in all of these places.
constexpr std::string_view kCoverColumns =
    "media_items.id, media_items.item_type, media_items.title, media_items.poster, media_items.backdrop, "
    "media_items.path, media_items.production_year";

// Reads the seven cover columns starting at `first`.
MediaCoverItem ScanCover(const pqxx::row& row, int first) {
  MediaCoverItem c;
  c.ID = row[first].as<uint64_t>();
  c.ItemType = row[first + 1].as<std::string>();
  c.Title = row[first + 2].as<std::string>();
  c.Poster = row[first + 3].as<std::string>();
  c.Backdrop = row[first + 4].as<std::string>();
  c.Path = row[first + 5].as<std::string>();
  c.ProductionYear = row[first + 6].as<int64_t>();
  return c;
}

// The picture a cover shows: its backdrop, else its poster.
std::string ImageKey(const MediaCoverItem& c) {
  // A backdrop of blanks counts as missing. If the poster is blank too, the key is empty, which
  // ChooseCover never treats as a repeat.
  std::string_view backdrop = util::TrimSpace(c.Backdrop);
  return std::string(backdrop.empty() ? util::TrimSpace(c.Poster) : backdrop);
}

struct GenreGroup {
  std::string value;
  int64_t count = 0;
  std::vector<MediaCoverItem> rows;
};

// The group's first row whose item and picture no earlier tile uses; else
// its first unused item; else its first row.
const MediaCoverItem& ChooseCover(const GenreGroup& g, std::unordered_set<uint64_t>& used_ids,
                                  std::unordered_set<std::string>& used_images) {
  const MediaCoverItem* chosen = nullptr;
  for (const auto& row : g.rows) {
    std::string key = ImageKey(row);
    // With rows 1 (picture x) and 2 (picture y) and x already used, row 2 wins. If y is used too,
    // row 1 wins as long as its id is unused.
    if (!used_ids.contains(row.ID) && (key.empty() || !used_images.contains(key))) {
      chosen = &row;
      break;
    }
  }
  if (chosen == nullptr) {
    // front() needs at least one row, which holds because a group is created together with its
    // first row.
    chosen = &g.rows.front();
    if (used_ids.contains(chosen->ID)) {
      for (const auto& row : g.rows) {
        if (!used_ids.contains(row.ID)) {
          chosen = &row;
          break;
        }
      }
    }
  }
  used_ids.insert(chosen->ID);
  if (std::string key = ImageKey(*chosen); !key.empty()) used_images.insert(key);
  return *chosen;
}

}  // namespace overviews_cc
}  // namespace

util::Result<std::vector<MediaGenreOverviewItem>> Store::ListMediaGenreOverviews(const std::string& user_id) {
  ListStatement st = BuildMediaListBaseQuery(user_id, {});
  // An item gets one row per genre, so one with two genres counts in both, and one with an empty
  // array appears in no tile.
  st.joins += " JOIN LATERAL jsonb_array_elements_text(media_items.genres::jsonb) AS genre(value) ON TRUE";
  std::string inner = fmt::format(
      "SELECT COALESCE(genre.value, '') AS value, COUNT(*) OVER (PARTITION BY COALESCE(genre.value, '')) "
      "AS count, {}{}",
      overviews_cc::kCoverColumns, st.TakeFrom());
  // This order decides both the sequence of tiles and the preference among a genre's covers:
  // latest year first, then highest id.
  std::string sql = fmt::format(
      "SELECT genre_candidates.value, genre_candidates.count, genre_candidates.id, genre_candidates.item_type, "
      "genre_candidates.title, genre_candidates.poster, genre_candidates.backdrop, genre_candidates.path, "
      "genre_candidates.production_year FROM ({}) AS genre_candidates ORDER BY genre_candidates.count DESC, "
      "genre_candidates.value ASC, genre_candidates.production_year DESC, genre_candidates.id DESC",
      inner);
  auto result = Exec(sql, st.args.params());
  if (!result) return util::Fail(result.error());

  std::vector<overviews_cc::GenreGroup> groups;
  std::unordered_map<std::string, size_t> index;
  for (const auto& row : *result) {
    std::string value = row[0].as<std::string>();
    // The map gives a value's position in `groups`, which keeps the SQL order that the map itself
    // would lose.
    auto [it, added] = index.emplace(value, groups.size());
    if (added) groups.push_back({value, row[1].as<int64_t>(), {}});
    groups[it->second].rows.push_back(overviews_cc::ScanCover(row, 2));
  }
  std::vector<MediaGenreOverviewItem> tiles;
  std::unordered_set<uint64_t> used_ids;
  std::unordered_set<std::string> used_images;
  // The used sets carry over from tile to tile, so larger genres choose their covers first.
  for (const auto& g : groups) tiles.push_back({g.value, g.count, overviews_cc::ChooseCover(g, used_ids, used_images)});
  return tiles;
}

util::Result<std::vector<MediaYearOverviewItem>> Store::ListMediaYearOverviews(const std::string& user_id) {
  ListStatement st = BuildMediaListBaseQuery(user_id, {});
  st.args.Where("media_items.production_year > 0");
  // Counts are taken before the outer select keeps row_num 1: for a year with ids 7, 9 and 12, the
  // row of 12 remains and still carries the count 3.
  std::string inner = fmt::format(
      "SELECT media_items.production_year AS value, COUNT(*) OVER (PARTITION BY media_items.production_year) AS "
      "count, {}, ROW_NUMBER() OVER (PARTITION BY media_items.production_year ORDER BY media_items.id DESC) AS "
      "row_num{}",
      overviews_cc::kCoverColumns, st.TakeFrom());
  std::string sql = fmt::format(
      "SELECT ranked_years.value, ranked_years.count, ranked_years.id, ranked_years.item_type, ranked_years.title, "
      "ranked_years.poster, ranked_years.backdrop, ranked_years.path, ranked_years.production_year FROM ({}) AS "
      "ranked_years WHERE ranked_years.row_num = 1 ORDER BY ranked_years.value DESC",
      inner);
  auto result = Exec(sql, st.args.params());
  if (!result) return util::Fail(result.error());
  std::vector<MediaYearOverviewItem> tiles;
  for (const auto& row : *result) {
    tiles.push_back({row[0].as<int64_t>(), row[1].as<int64_t>(), overviews_cc::ScanCover(row, 2)});
  }
  return tiles;
}

}  // namespace media::store
