/*
 * Ties the columns of media_items and media_user_states to the members of their records, and
 * derives select lists and row readers from those two tables. Each table is built on first use and
 * kept for the life of the process. ItemColumns goes with ScanMediaItem and StateColumns with
 * ScanMediaUserState: a row must be selected with the one to be read with the other. ItemFileFacts
 * is cut out of ItemTable by column name, so a renamed column has to be changed in both places.
 */
#include "media/store/item_row.h"

namespace media::store {

using domain::MediaItem;
using domain::MediaUserState;

// The table is a function static, so C++ builds it once even if several threads call first, and it
// is never deleted, so references to it stay valid while the program shuts down.
const db::RowTable<MediaItem>& ItemTable() {
  using T = MediaItem;
  // The chain returns a reference to the object made by new, and its address is what is kept.
  // gone_at is ReadOnly because the hold statements in the store set it with SQL of their own, and
  // resolution_label has no member in the record at all. A column added here for whole-item writes
  // also belongs in ItemColumnValues, which spells out the columns by hand.
  static const auto* table = &(*new db::RowTable<T>("media_items"))
                                  .Key("id", "bigint", &T::ID)
                                  .Column("created_at", "timestamptz", &T::CreatedAt, db::MadeAt())
                                  .Column("updated_at", "timestamptz", &T::UpdatedAt, db::ChangedAt())
                                  .Column("deleted_at", "timestamptz", &T::DeletedAt)
                                  .Column("user_id", "text", &T::UserID)
                                  .Column("path", "text", &T::Path)
                                  .Column("parent_id", "bigint", &T::ParentID)
                                  .Column("file_size", "bigint", &T::FileSize)
                                  .Column("item_type", "text", &T::ItemType)
                                  .Column("title", "text", &T::Title)
                                  .Column("original_title", "text", &T::OriginalTitle)
                                  .BaseColumns<mediameta::model::TMDBFacts>()
                                  .Column("adult", "boolean", &T::Adult)
                                  .Column("language", "text", &T::Language)
                                  .Column("content_rating", "text", &T::ContentRating)
                                  .Column("production_year", "bigint", &T::ProductionYear)
                                  .Column("duration_seconds", "bigint", &T::DurationSeconds)
                                  .Column("vote_average", "decimal", &T::VoteAverage)
                                  .Column("tmdb_id", "text", &T::TmdbID)
                                  .Column("release_date", "text", &T::ReleaseDate)
                                  .Column("parent_tmdb_id", "text", &T::ParentTmdbID)
                                  .Column("top_tmdb_id", "text", &T::TopTmdbID)
                                  .Column("air_date", "text", &T::AirDate)
                                  .Column("season_number", "bigint", &T::SeasonNumber)
                                  .Column("episode_number", "bigint", &T::EpisodeNumber)
                                  .Column("season_episode_count", "bigint", &T::SeasonEpisodeCount)
                                  .Column("poster", "text", &T::Poster)
                                  .Column("backdrop", "text", &T::Backdrop)
                                  .Column("casts", "jsonb", &T::Casts)
                                  .Column("video_tracks", "jsonb", &T::VideoTracks)
                                  .Column("audio_tracks", "jsonb", &T::AudioTracks)
                                  .Column("subtitles", "jsonb", &T::Subtitles)
                                  .Column("file_mod_time", "timestamptz", &T::FileModTime)
                                  .Column("file_device", "bigint", &T::FileDevice)
                                  .Column("file_inode", "bigint", &T::FileInode)
                                  .Column("manual_match", "boolean", &T::ManualMatch)
                                  .ReadOnly("gone_at", "timestamptz", &T::GoneAt)
                                  .Unheld("resolution_label", "text");
  return *table;
}

// Built once and kept, in the same way as ItemTable.
const db::RowTable<MediaUserState>& StateTable() {
  using T = MediaUserState;
  // The two Unheld columns exist in the database but have no member in MediaUserState, so code
  // that needs them must name them in its own SQL.
  static const auto* table = &(*new db::RowTable<T>("media_user_states"))
                                  .Key("id", "bigint", &T::ID)
                                  .Column("created_at", "timestamptz", &T::CreatedAt, db::MadeAt())
                                  .Column("updated_at", "timestamptz", &T::UpdatedAt, db::ChangedAt())
                                  .Column("user_id", "text", &T::UserID)
                                  .Column("media_item_id", "bigint", &T::MediaItemID)
                                  .Column("progress_seconds", "bigint", &T::ProgressSeconds)
                                  .Column("selected_subtitle_id", "text", &T::SelectedSubtitleID)
                                  .Column("selected_audio_id", "text", &T::SelectedAudioID)
                                  .Column("last_watched_at", "timestamptz", &T::LastWatchedAt)
                                  .Column("completed_at", "timestamptz", &T::CompletedAt)
                                  .Column("favorite_at", "timestamptz", &T::FavoriteAt)
                                  .Unheld("completion_removed_at", "timestamptz")
                                  .Unheld("favorite_removed_at", "timestamptz");
  return *table;
}

// Holds a copy of eight column entries, not a view of ItemTable. The path is not among them.
const db::RowTable<MediaItem>& ItemFileFacts() {
  static const auto* table =
      new db::RowTable<MediaItem>(ItemTable().Only({"file_size", "duration_seconds", "video_tracks", "audio_tracks",
                                                    "subtitles", "file_mod_time", "file_device", "file_inode"}));
  return *table;
}

namespace {
namespace item_row_cc {
// The column names above are plain strings that the compiler cannot check, so the check is hung on
// an object made at program start. It is given the function rather than the table: a call during
// start-up builds ItemTable when needed, whatever the order in which source files are initialised.
const db::CheckedAtStart checked(ItemFileFacts);
}  // namespace item_row_cc
}  // namespace

// The qualifier matters in joins, where names such as id, user_id and created_at exist in both
// tables.
std::string ItemColumns(std::string_view table) { return ItemTable().SelectList(table); }

std::string StateColumns(std::string_view table) { return StateTable().SelectList(table); }

// `first` lets an item follow other columns in one row: with two columns selected before
// ItemColumns, pass 2.
util::Result<MediaItem> ScanMediaItem(const pqxx::row& row, int first) { return ItemTable().Read(row, first); }

// A row that carries both records is read by two scans, each with its own `first`.
util::Result<MediaUserState> ScanMediaUserState(const pqxx::row& row, int first) {
  return StateTable().Read(row, first);
}

}  // namespace media::store
