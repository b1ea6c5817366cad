/*
 * Builds three nested sets of item columns and writes one such set of an item to its row. Each set
 * is a row table cut from the item table on first use and then kept, so the references handed out
 * stay good until the process ends. Store::UpdateMediaColumns turns the set it is given into an
 * UPDATE and replaces the caller's item with the whole row that comes back.
 */
#include "media/store/fetched_columns.h"

#include <fmt/format.h>

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace fetched_columns_cc {

constexpr std::string_view kTMDBText[] = {"title",
                                          "original_title",
                                          "overview",
                                          "genres",
                                          "regions",
                                          "adult",
                                          "language",
                                          "content_rating",
                                          "production_year",
                                          "vote_average",
                                          "release_date",
                                          "air_date",
                                          "season_episode_count",
                                          "poster",
                                          "backdrop",
                                          "casts"};
constexpr std::string_view kMatch[] = {"item_type",     "tmdb_id",        "parent_tmdb_id", "top_tmdb_id",
                                       "season_number", "episode_number", "parent_id",      "manual_match"};
constexpr std::string_view kProbe[] = {"duration_seconds", "video_tracks", "audio_tracks", "subtitles"};

// The item's table with the columns of the given sets alone.
const db::RowTable<MediaItem>* Columns(std::initializer_list<std::span<const std::string_view>> sets) {
  // The sets are joined in the order given. The three arrays share no name, so the joined list has
  // no column twice; a name added to one must not stand in another.
  std::vector<std::string_view> names;
  for (auto set : sets) names.insert(names.end(), set.begin(), set.end());
  return new db::RowTable<MediaItem>(ItemTable().Only(names));
}

const db::CheckedAtStart checked(TMDBTextColumns, MatchColumns, RescrapeColumns);

}  // namespace fetched_columns_cc
}  // namespace

const db::RowTable<MediaItem>& TMDBTextColumns() {
  // Initialised once even when threads race for the first call, and not deleted, so that the table
  // outlives static destruction.
  static const auto* table = fetched_columns_cc::Columns({fetched_columns_cc::kTMDBText});
  return *table;
}

const db::RowTable<MediaItem>& MatchColumns() {
  static const auto* table = fetched_columns_cc::Columns({fetched_columns_cc::kTMDBText, fetched_columns_cc::kMatch});
  return *table;
}

const db::RowTable<MediaItem>& RescrapeColumns() {
  static const auto* table = fetched_columns_cc::Columns(
      {fetched_columns_cc::kTMDBText, fetched_columns_cc::kMatch, fetched_columns_cc::kProbe});
  return *table;
}

util::Status Store::UpdateMediaColumns(MediaItem& item, const db::RowTable<MediaItem>& columns) {
  SqlArgs args;
  // The assignments and the conditions draw on one SqlArgs, so that the placeholders in the joined
  // statement match the single parameter list.
  std::string update = columns.UpdateSql(item, args.Bind());
  args.Where("user_id = " + args.Arg(item.UserID));
  args.Where("id = " + args.Arg(item.ID));
  // The full column list is returned, not just the written set, so that the item also picks up
  // what others have changed in the row since it was read.
  auto written = QueryItems(fmt::format("{}{} RETURNING {}", update, args.WhereSql(), ItemColumns()), args.params());
  if (!written) return util::Fail(written.error());
  // No row has this id under this user. The item is replaced only after this check.
  if (written->empty()) return util::Fail(kErrRecordNotFound);
  item = std::move(written->front());
  return util::Ok();
}

}  // namespace media::store
