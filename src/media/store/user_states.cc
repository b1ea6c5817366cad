/*
 * Reads and writes the media_user_states rows that hold a user's progress, favourite and track
 * choices for media items. Reads run one statement and scan its rows. The setters for progress,
 * subtitle, audio and a new favourite meet in Upsert, which creates the row on demand, while the
 * progress clearers meet in ClearWatchProgressWhere, which changes only rows that exist. Caller
 * values travel as bound arguments; column names and assignments are pasted into the SQL text, so
 * they must come from constants in the code.
 */
#include <fmt/format.h>

#include "media/domain/media_item_type.h"
#include "media/store/errors.h"
#include "media/store/item_row.h"
#include "media/store/store.h"

namespace media::store {

using domain::MediaItem;
using domain::MediaUserState;

// Items without a state row are missing from the map, so a caller must read absence as no state.
// One row that fails to scan fails the whole call, and the states read before it are dropped.
util::Result<std::map<uint64_t, MediaUserState>> Store::ListMediaStates(const std::string& user_id,
                                                                        const std::vector<uint64_t>& item_ids) {
  std::map<uint64_t, MediaUserState> states;
  if (item_ids.empty()) return states;
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("media_item_id = " + args.IDList(item_ids));
  auto result = Exec("SELECT " + StateColumns() + " FROM media_user_states" + args.WhereSql(), args.params());
  if (!result) return util::Fail(result.error());
  for (const auto& row : *result) {
    auto state = ScanMediaUserState(row);
    if (!state) return util::Fail(state.error());
    states[state->MediaItemID] = std::move(*state);
  }
  return states;
}

// Tells three outcomes apart: a failed query or scan is an error, a missing row is a success
// holding an empty optional, and a found row is a success holding the state.
util::Result<std::optional<MediaUserState>> Store::FindMediaState(const std::string& user_id, uint64_t item_id) {
  auto result =
      Exec("SELECT " + StateColumns() + " FROM media_user_states WHERE user_id = $1 AND media_item_id = $2 LIMIT 1",
           {user_id, item_id});
  if (!result) return util::Fail(result.error());
  if (result->empty()) return std::optional<MediaUserState>();
  auto state = ScanMediaUserState((*result)[0]);
  if (!state) return util::Fail(state.error());
  return std::optional<MediaUserState>(std::move(*state));
}

// `column` is formatted straight into the SQL because a bound argument cannot stand for a column
// name. It must be a fixed column of media_items, as in the two wrappers below.
util::Result<std::optional<MediaItem>> Store::FindMostRecentlyPlayed(const std::string& user_id,
                                                                     std::string_view column,
                                                                     const std::string& tmdb_id) {
  SqlArgs args;
  args.Where("media_items.user_id = " + args.Arg(user_id));
  // PostgreSQL sorts NULL first under DESC, so without this an episode with a state row but no
  // watch time would win over those really watched.
  args.Where("media_user_states.last_watched_at IS NOT NULL");
  args.Where(LiveCondition());
  args.Where("media_items.item_type = " + args.Arg(domain::kMediaItemTypeEpisode));
  args.Where(fmt::format("media_items.{} = {}", column, args.Arg(tmdb_id)));
  // On equal watch times the higher id wins: of items 7 and 9 watched at the same instant, 9 comes
  // back.
  std::string sql = "SELECT " + ItemColumns() +
                    " FROM media_items JOIN media_user_states ON media_user_states.media_item_id = media_items.id "
                    "AND media_user_states.user_id = media_items.user_id" +
                    args.WhereSql() + " ORDER BY media_user_states.last_watched_at DESC, media_items.id DESC LIMIT 1";
  auto items = QueryItems(sql, args.params());
  if (!items) return util::Fail(items.error());
  if (items->empty()) return std::optional<MediaItem>();
  return std::optional<MediaItem>(std::move(items->front()));
}

util::Result<std::optional<MediaItem>> Store::FindMostRecentlyPlayedEpisodeByTopTmdbID(
    const std::string& user_id, const std::string& series_tmdb_id) {
  return FindMostRecentlyPlayed(user_id, "top_tmdb_id", series_tmdb_id);
}

util::Result<std::optional<MediaItem>> Store::FindMostRecentlyPlayedEpisodeByParentTmdbID(
    const std::string& user_id, const std::string& season_tmdb_id) {
  return FindMostRecentlyPlayed(user_id, "parent_tmdb_id", season_tmdb_id);
}

// Inserts a state row with the given columns or, when the user already has
// one for the item, runs the assignments on it and moves its update time. The item must be a live item
// of the user, checked in the same statement; otherwise nothing is written
// and the answer is kErrRecordNotFound, whether or not the id exists.
util::Status Store::Upsert(const std::string& user_id, uint64_t item_id, std::string_view columns, db::Params values,
                           std::string_view assignments) {
  // Each Arg call binds a value and gives back its placeholder, so the statement below may name
  // item and user in another order than they were bound.
  SqlArgs args;
  std::string user = args.Arg(user_id);
  std::string item = args.Arg(item_id);
  std::string selected;
  // Each value brings its own leading comma and follows media_items.id in the select list, so
  // `values` must match `columns` in number and order. Three progress values, for example, add
  // three placeholders for the three progress columns.
  for (auto& value : values) selected += ", " + args.Arg(std::move(value));
  // EXCLUDED is the row the insert proposed. On a conflict created_at keeps its first value. The
  // conflict target needs a unique index over user_id and media_item_id.
  std::string sql = fmt::format(
      "INSERT INTO media_user_states (created_at, updated_at, user_id, media_item_id, {}) "
      "SELECT now(), now(), media_items.user_id, media_items.id{} FROM media_items "
      "WHERE media_items.id = {} AND media_items.user_id = {} AND {} "
      "ON CONFLICT (user_id, media_item_id) DO UPDATE SET {}, updated_at = EXCLUDED.updated_at "
      "RETURNING media_user_states.id",
      columns, selected, item, user, LiveCondition(), assignments);
  auto result = Exec(sql, args.params());
  if (!result) return util::Fail(result.error());
  // Insert and update both return an id, so an empty result means the SELECT found no live item of
  // this user.
  if (result->empty()) return util::Fail(kErrRecordNotFound);
  return util::Ok();
}

// Progress and watch time are overwritten even when the watch time is null. The completion time is
// overwritten only when given: a row completed at T1 that gets 30 seconds and no completed_at
// keeps T1, while a new row starts with NULL.
util::Status Store::UpsertWatchProgress(const std::string& user_id, uint64_t item_id, int64_t progress_seconds,
                                        std::optional<util::SysTime> last_watched_at,
                                        std::optional<util::SysTime> completed_at) {
  std::string assignments = "progress_seconds = EXCLUDED.progress_seconds, last_watched_at = EXCLUDED.last_watched_at";
  if (completed_at) assignments += ", completed_at = EXCLUDED.completed_at";
  return Upsert(user_id, item_id, "progress_seconds, last_watched_at, completed_at",
                {progress_seconds, last_watched_at, completed_at}, assignments);
}

util::Status Store::UpsertSelectedSubtitle(const std::string& user_id, uint64_t item_id,
                                           const std::string& subtitle_id) {
  return Upsert(user_id, item_id, "selected_subtitle_id", {subtitle_id},
                "selected_subtitle_id = EXCLUDED.selected_subtitle_id");
}

util::Status Store::UpsertSelectedAudio(const std::string& user_id, uint64_t item_id, const std::string& audio_id) {
  return Upsert(user_id, item_id, "selected_audio_id", {audio_id}, "selected_audio_id = EXCLUDED.selected_audio_id");
}

// Setting goes through Upsert and so needs a live item. Clearing updates an existing row directly,
// without looking at the item, and creates no row; it also records when the favourite was removed.
util::Status Store::SetFavorite(const std::string& user_id, uint64_t item_id,
                                std::optional<util::SysTime> favorite_at) {
  if (favorite_at) {
    return Upsert(user_id, item_id, "favorite_at", {*favorite_at}, "favorite_at = EXCLUDED.favorite_at");
  }
  return ExecStatus(
      "UPDATE media_user_states SET favorite_at = NULL, favorite_removed_at = now(), updated_at = now() "
      "WHERE user_id = $1 AND media_item_id = $2",
      {user_id, item_id});
}

// `item_condition` must bind its values through the SqlArgs it is given, because its text and the
// surrounding UPDATE share one argument list. It may name media_items columns bare, as the
// subquery reads only that table.
util::Status Store::ClearWatchProgressWhere(const std::string& user_id,
                                            const std::function<std::string(SqlArgs&)>& item_condition) {
  SqlArgs items;
  std::string user = items.Arg(user_id);
  items.Where("user_id = " + user);
  items.Where(LiveCondition());
  items.Where(item_condition(items));
  // SQL evaluates the right-hand sides against the old row, so the CASE still sees completed_at
  // before it becomes NULL. A completed row gets the current time as its removal time; one that
  // was not completed keeps the removal time it had.
  std::string sql = fmt::format(
      "UPDATE media_user_states SET progress_seconds = 0, last_watched_at = NULL, completed_at = NULL, "
      "completion_removed_at = CASE WHEN completed_at IS NULL THEN completion_removed_at ELSE now() END, "
      "updated_at = now() WHERE user_id = {} AND media_item_id IN (SELECT id FROM media_items{})",
      user, items.WhereSql());
  return ExecStatus(sql, items.params());
}

util::Status Store::ClearWatchProgress(const std::string& user_id, uint64_t item_id) {
  return ClearWatchProgressWhere(user_id, [&](SqlArgs& a) { return "id = " + a.Arg(item_id); });
}

// Each branch pairs the item type with its own id column, so a season whose own tmdb_id happens to
// equal the series id is not matched by that alone. The id is bound once and its placeholder used
// four times.
util::Status Store::ClearSeriesWatchProgress(const std::string& user_id, const std::string& series_tmdb_id) {
  return ClearWatchProgressWhere(user_id, [&](SqlArgs& a) {
    std::string id = a.Arg(series_tmdb_id);
    return fmt::format(
        "(item_type = {1} AND (tmdb_id = {0} OR top_tmdb_id = {0})) OR (item_type = {2} AND top_tmdb_id = {0}) OR "
        "(item_type = {3} AND top_tmdb_id = {0})",
        id, a.Arg(domain::kMediaItemTypeSeries), a.Arg(domain::kMediaItemTypeSeason),
        a.Arg(domain::kMediaItemTypeEpisode));
  });
}

// Covers the season row by its own tmdb_id and its episodes by parent_tmdb_id; the series row
// above keeps its progress.
util::Status Store::ClearSeasonWatchProgress(const std::string& user_id, const std::string& season_tmdb_id) {
  return ClearWatchProgressWhere(user_id, [&](SqlArgs& a) {
    std::string id = a.Arg(season_tmdb_id);
    return fmt::format("(item_type = {1} AND tmdb_id = {0}) OR (item_type = {2} AND parent_tmdb_id = {0})", id,
                       a.Arg(domain::kMediaItemTypeSeason), a.Arg(domain::kMediaItemTypeEpisode));
  });
}

// Removes whole rows, so favourites and track choices go along with the progress. An empty list
// succeeds without a statement.
util::Status Store::DeleteMediaStatesByMediaIDs(const std::string& user_id, const std::vector<uint64_t>& item_ids) {
  if (item_ids.empty()) return util::Ok();
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("media_item_id = " + args.IDList(item_ids));
  return ExecStatus("DELETE FROM media_user_states" + args.WhereSql(), args.params());
}

}  // namespace media::store
