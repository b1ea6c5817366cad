/*
 * Turns one media item into the column names, SQL types and bound values that a whole-item write
 * needs. Scalars pass through as they are, while JsonList turns lists into JSON text and
 * TimeOrNull turns an unset creation or update time into NULL.
 */
#include "media/store/item_values.h"

#include "util/json.h"

namespace media::store {
namespace {

// Without this, an unset time would be stored as the clock's zero, a real date.
db::Param TimeOrNull(util::SysTime t) { return t == util::SysTime{} ? db::Param(nullptr) : db::Param(t); }

// Binds the list as text, so the statement has to apply the entry's jsonb cast to it.
template <typename List>
db::Param JsonList(const List& list) {
  return db::Param(util::DumpJson(util::JsonArray(list)));
}

}  // namespace

// Names and casts must agree with ItemTable. Left out on purpose of the whole-item writes are id,
// gone_at and resolution_label, so a caller that needs one of them has to add it. Only the first
// two times go through TimeOrNull; deleted_at and file_mod_time are handed on as the record holds
// them.
std::vector<ItemColumnValue> ItemColumnValues(const domain::MediaItem& item) {
  return {
      {"created_at", "timestamptz", TimeOrNull(item.CreatedAt)},
      {"updated_at", "timestamptz", TimeOrNull(item.UpdatedAt)},
      {"deleted_at", "timestamptz", item.DeletedAt},
      {"user_id", "text", item.UserID},
      {"path", "text", item.Path},
      {"parent_id", "bigint", item.ParentID},
      {"file_size", "bigint", item.FileSize},
      {"item_type", "text", item.ItemType},
      {"title", "text", item.Title},
      {"original_title", "text", item.OriginalTitle},
      {"overview", "text", item.Overview},
      {"genres", "jsonb", JsonList(item.Genres)},
      {"regions", "jsonb", JsonList(item.Regions)},
      {"adult", "boolean", item.Adult},
      {"language", "text", item.Language},
      {"content_rating", "text", item.ContentRating},
      {"production_year", "bigint", item.ProductionYear},
      {"duration_seconds", "bigint", item.DurationSeconds},
      {"vote_average", "decimal", item.VoteAverage},
      {"tmdb_id", "text", item.TmdbID},
      {"release_date", "text", item.ReleaseDate},
      {"parent_tmdb_id", "text", item.ParentTmdbID},
      {"top_tmdb_id", "text", item.TopTmdbID},
      {"air_date", "text", item.AirDate},
      {"season_number", "bigint", item.SeasonNumber},
      {"episode_number", "bigint", item.EpisodeNumber},
      {"season_episode_count", "bigint", item.SeasonEpisodeCount},
      {"poster", "text", item.Poster},
      {"backdrop", "text", item.Backdrop},
      {"casts", "jsonb", JsonList(item.Casts)},
      {"video_tracks", "jsonb", JsonList(item.VideoTracks)},
      {"audio_tracks", "jsonb", JsonList(item.AudioTracks)},
      {"subtitles", "jsonb", JsonList(item.Subtitles)},
      {"file_mod_time", "timestamptz", item.FileModTime},
      {"file_device", "bigint", item.FileDevice},
      {"file_inode", "bigint", item.FileInode},
      {"manual_match", "boolean", item.ManualMatch},
  };
}

}  // namespace media::store
