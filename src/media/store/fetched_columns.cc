#include "media/store/fetched_columns.h"

#include <fmt/format.h>

#include <algorithm>

#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;

namespace {
namespace fetched_columns_cc {

std::vector<std::string_view> Joined(const std::vector<std::string_view>& base,
                                     std::initializer_list<std::string_view> more) {
  std::vector<std::string_view> columns = base;
  columns.insert(columns.end(), more);
  return columns;
}

}  // namespace fetched_columns_cc
}  // namespace

const std::vector<std::string_view>& TMDBTextColumns() {
  static const std::vector<std::string_view> columns{"title",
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
  return columns;
}

const std::vector<std::string_view>& MatchColumns() {
  static const std::vector<std::string_view> columns =
      fetched_columns_cc::Joined(TMDBTextColumns(), {"item_type", "tmdb_id", "parent_tmdb_id", "top_tmdb_id",
                                                     "season_number", "episode_number", "parent_id", "manual_match"});
  return columns;
}

const std::vector<std::string_view>& RescrapeColumns() {
  static const std::vector<std::string_view> columns =
      fetched_columns_cc::Joined(MatchColumns(), {"duration_seconds", "video_tracks", "audio_tracks", "subtitles"});
  return columns;
}

util::Status Store::UpdateMediaColumns(MediaItem& item, const std::vector<std::string_view>& columns) {
  SqlArgs args;
  std::string assignments = "updated_at = now()";
  for (auto& cv : ItemTable().Values(item)) {
    if (std::ranges::find(columns, cv.column) == columns.end()) continue;
    assignments += fmt::format(", {} = {}::{}", cv.column, args.Arg(std::move(cv.value)), cv.sql_type);
  }
  args.Where("user_id = " + args.Arg(item.UserID));
  args.Where("id = " + args.Arg(item.ID));
  auto written =
      QueryItems(fmt::format("UPDATE media_items SET {}{} RETURNING {}", assignments, args.WhereSql(), ItemColumns()),
                 args.params());
  if (!written) return util::Fail(written.error());
  if (written->empty()) return util::Fail(kErrRecordNotFound);
  item = std::move(written->front());
  return util::Ok();
}

}  // namespace media::store
