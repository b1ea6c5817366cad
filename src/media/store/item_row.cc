#include "media/store/item_row.h"

#include <fmt/format.h>

#include "util/json.h"
#include "util/json_record.h"

namespace media::store {
namespace {

using domain::MediaItem;
using domain::MediaUserState;

util::Status ParseList(const pqxx::field& field, std::vector<std::string>& out) {
  if (field.is_null()) return util::Ok();
  auto json = util::ParseJson(std::string_view(field.c_str(), field.size()));
  if (!json) return util::Fail(json.error());
  if (!json->is_array()) return util::Ok();
  for (const auto& element : *json) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return util::Ok();
}

// Lists of records are read event by event into their records: a page of
// items holds hundreds of cast members.
template <typename T>
util::Status ParseList(const pqxx::field& field, std::vector<T>& out) {
  if (field.is_null()) return util::Ok();
  return util::ReadJsonRecords(std::string_view(field.c_str(), field.size()), util::RecordOf<T>().flat_fields(), out);
}

std::optional<util::SysTime> NullableTime(const pqxx::field& field) {
  if (field.is_null()) return std::nullopt;
  return TimeFromMicros(field.as<int64_t>());
}

util::SysTime Time(const pqxx::field& field) { return NullableTime(field).value_or(util::SysTime{}); }

}  // namespace

std::string EpochMicros(std::string_view column) {
  return fmt::format("(EXTRACT(EPOCH FROM {}) * 1000000)::bigint", column);
}

util::SysTime TimeFromMicros(int64_t micros) {
  return util::SysTime(std::chrono::duration_cast<util::SysTime::duration>(std::chrono::microseconds(micros)));
}

std::string ItemColumns(std::string_view t) {
  return fmt::format(
      "{0}.id, {1}, {2}, {3}, {0}.user_id, {0}.path, {0}.parent_id, {0}.file_size, {0}.item_type, {0}.title, "
      "{0}.original_title, {0}.overview, {0}.genres, {0}.regions, {0}.adult, {0}.language, {0}.content_rating, "
      "{0}.production_year, {0}.duration_seconds, {0}.vote_average::float8, {0}.tmdb_id, {0}.release_date, "
      "{0}.parent_tmdb_id, {0}.top_tmdb_id, {0}.air_date, {0}.season_number, {0}.episode_number, "
      "{0}.season_episode_count, {0}.poster, {0}.backdrop, {0}.casts, {0}.video_tracks, {0}.audio_tracks, "
      "{0}.subtitles, {4}, {0}.file_device, {0}.file_inode, {0}.manual_match, {5}",
      t, EpochMicros(fmt::format("{}.created_at", t)), EpochMicros(fmt::format("{}.updated_at", t)),
      EpochMicros(fmt::format("{}.deleted_at", t)), EpochMicros(fmt::format("{}.file_mod_time", t)),
      EpochMicros(fmt::format("{}.gone_at", t)));
}

std::string StateColumns(std::string_view t) {
  return fmt::format(
      "{0}.id, {1}, {2}, {0}.user_id, {0}.media_item_id, {0}.progress_seconds, {0}.selected_subtitle_id, "
      "{0}.selected_audio_id, {3}, {4}, {5}",
      t, EpochMicros(fmt::format("{}.created_at", t)), EpochMicros(fmt::format("{}.updated_at", t)),
      EpochMicros(fmt::format("{}.last_watched_at", t)), EpochMicros(fmt::format("{}.completed_at", t)),
      EpochMicros(fmt::format("{}.favorite_at", t)));
}

util::Result<MediaItem> ScanMediaItem(const pqxx::row& row, int first) {
  MediaItem item;
  int i = first;
  try {
    item.ID = row[i++].as<uint64_t>();
    item.CreatedAt = Time(row[i++]);
    item.UpdatedAt = Time(row[i++]);
    item.DeletedAt = NullableTime(row[i++]);
    item.UserID = row[i++].as<std::string>();
    item.Path = row[i++].as<std::string>();
    item.ParentID = row[i++].as<uint64_t>();
    item.FileSize = row[i++].as<int64_t>();
    item.ItemType = row[i++].as<std::string>();
    item.Title = row[i++].as<std::string>();
    item.OriginalTitle = row[i++].as<std::string>();
    item.Overview = row[i++].as<std::string>();
    if (auto s = ParseList(row[i++], item.Genres); !s) return util::Fail(s.error());
    if (auto s = ParseList(row[i++], item.Regions); !s) return util::Fail(s.error());
    item.Adult = row[i++].as<bool>();
    item.Language = row[i++].as<std::string>();
    item.ContentRating = row[i++].as<std::string>();
    item.ProductionYear = row[i++].as<int64_t>();
    item.DurationSeconds = row[i++].as<int64_t>();
    item.VoteAverage = row[i++].as<double>();
    item.TmdbID = row[i++].as<std::string>();
    item.ReleaseDate = row[i++].as<std::string>();
    item.ParentTmdbID = row[i++].as<std::string>();
    item.TopTmdbID = row[i++].as<std::string>();
    item.AirDate = row[i++].as<std::string>();
    item.SeasonNumber = row[i++].as<int64_t>();
    item.EpisodeNumber = row[i++].as<int64_t>();
    item.SeasonEpisodeCount = row[i++].as<int64_t>();
    item.Poster = row[i++].as<std::string>();
    item.Backdrop = row[i++].as<std::string>();
    if (auto s = ParseList(row[i++], item.Casts); !s) return util::Fail(s.error());
    if (auto s = ParseList(row[i++], item.VideoTracks); !s) return util::Fail(s.error());
    if (auto s = ParseList(row[i++], item.AudioTracks); !s) return util::Fail(s.error());
    if (auto s = ParseList(row[i++], item.Subtitles); !s) return util::Fail(s.error());
    item.FileModTime = NullableTime(row[i++]);
    item.FileDevice = row[i++].as<int64_t>();
    item.FileInode = row[i++].as<int64_t>();
    item.ManualMatch = row[i++].as<bool>();
    item.GoneAt = NullableTime(row[i++]);
  } catch (const std::exception& e) {
    return util::Fail(e.what());
  }
  return item;
}

util::Result<MediaUserState> ScanMediaUserState(const pqxx::row& row, int first) {
  MediaUserState state;
  int i = first;
  try {
    state.ID = row[i++].as<uint64_t>();
    state.CreatedAt = Time(row[i++]);
    state.UpdatedAt = Time(row[i++]);
    state.UserID = row[i++].as<std::string>();
    state.MediaItemID = row[i++].as<uint64_t>();
    state.ProgressSeconds = row[i++].as<int64_t>();
    state.SelectedSubtitleID = row[i++].as<std::string>();
    state.SelectedAudioID = row[i++].as<std::string>();
    state.LastWatchedAt = NullableTime(row[i++]);
    state.CompletedAt = NullableTime(row[i++]);
    state.FavoriteAt = NullableTime(row[i++]);
  } catch (const std::exception& e) {
    return util::Fail(e.what());
  }
  return state;
}

}  // namespace media::store
