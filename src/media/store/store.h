#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/querier.h"
#include "media/domain/media_item.h"
#include "media/domain/media_user_state.h"
#include "media/store/sql_args.h"
#include "util/error.h"
#include "util/timefmt.h"

namespace media::store {

// The catalogue store: all SQL on media_items and media_user_states. Every
// method taking a user id restricts every statement to that user's rows and
// sees live rows only unless it says it includes the trash. Database errors
// come back unwrapped; an empty id list runs no statement.
class Store {
 public:
  // A store on the pool; each statement takes a connection of its own.
  explicit Store(std::shared_ptr<db::Pool> pool);

  // Runs fn in one transaction with a store bound to it: fn's error or a
  // failed commit rolls everything back and is returned. On a store that is
  // already bound, fn runs inside the same transaction.
  util::Status WithTx(const std::function<util::Status(Store&)>& fn);

  // ---- Whole items ----
  // Inserts in batches of 200 rows, all or nothing; fills ids and times.
  util::Status CreateMediaBatch(std::vector<domain::MediaItem>& items);
  // Writes every column of the user's live row (kErrRecordNotFound when
  // none); updated_at is set to now, also in the item.
  util::Status UpdateMedia(domain::MediaItem& item);
  // The same for a live or trashed row; DeletedAt moves it in or out.
  util::Status UpdateMediaIncludingDeleted(domain::MediaItem& item);
  util::Status UpdateMediaParentID(const std::string& user_id, uint64_t item_id, uint64_t parent_id);

  // ---- Deletes and restore by id ----
  util::Status SoftDeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status RestoreMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status DeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status HardDeleteMediaRecordsByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status DeleteAllMediaItems(const std::string& user_id);

  // ---- Plain reads ----
  util::Result<domain::MediaItem> GetMediaByID(const std::string& user_id, uint64_t id);
  util::Result<std::vector<domain::MediaItem>> ListOtherMediaItems(const std::string& user_id);
  util::Result<int64_t> CountAllMediaItems(const std::string& user_id);

  // ---- Transaction-scoped advisory locks (only inside WithTx) ----
  // Key "<type>:<tmdb id>"; fails with "tmdb id is empty" before any SQL.
  util::Status AcquireMediaItemKeyLock(const std::string& user_id, std::string_view item_type,
                                       std::string_view tmdb_id);
  // Key "directory:<folder>" of the normalised folder path.
  util::Status AcquireDirectoryPathLock(const std::string& user_id, std::string_view dir_path);

  // ---- User states ----
  util::Result<std::map<uint64_t, domain::MediaUserState>> ListMediaStates(const std::string& user_id,
                                                                           const std::vector<uint64_t>& item_ids);
  util::Result<std::optional<domain::MediaUserState>> FindMediaState(const std::string& user_id, uint64_t item_id);
  util::Result<std::optional<domain::MediaItem>> FindMostRecentlyPlayedEpisodeByTopTmdbID(
      const std::string& user_id, const std::string& series_tmdb_id);
  util::Result<std::optional<domain::MediaItem>> FindMostRecentlyPlayedEpisodeByParentTmdbID(
      const std::string& user_id, const std::string& season_tmdb_id);
  // A completion time, once stored, survives reports without one.
  util::Status UpsertWatchProgress(const std::string& user_id, uint64_t item_id, int64_t progress_seconds,
                                   std::optional<util::SysTime> last_watched_at,
                                   std::optional<util::SysTime> completed_at);
  util::Status UpsertSelectedSubtitle(const std::string& user_id, uint64_t item_id, const std::string& subtitle_id);
  util::Status UpsertSelectedAudio(const std::string& user_id, uint64_t item_id, const std::string& audio_id);
  // Without a time, clears the favourite of an existing row only.
  util::Status SetFavorite(const std::string& user_id, uint64_t item_id, std::optional<util::SysTime> favorite_at);
  util::Status ClearWatchProgress(const std::string& user_id, uint64_t item_id);
  util::Status ClearSeriesWatchProgress(const std::string& user_id, const std::string& series_tmdb_id);
  util::Status ClearSeasonWatchProgress(const std::string& user_id, const std::string& season_tmdb_id);
  util::Status DeleteMediaStatesByMediaIDs(const std::string& user_id, const std::vector<uint64_t>& item_ids);

  // ---- TV hierarchy ----
  // Season order; paged only when limit > 0.
  util::Result<std::vector<domain::MediaItem>> ListMediaByParentTmdbID(const std::string& user_id,
                                                                       const std::string& parent_tmdb_id, int offset,
                                                                       int limit);
  util::Result<int64_t> CountMediaByParentTmdbID(const std::string& user_id, const std::string& parent_tmdb_id);
  util::Result<std::vector<domain::MediaItem>> ListSeasonsBySeriesTmdbIDs(
      const std::string& user_id, const std::vector<std::string>& series_tmdb_ids);
  util::Result<std::map<std::string, int64_t>> CountEpisodesBySeasonTmdbIDs(
      const std::string& user_id, const std::vector<std::string>& season_tmdb_ids);
  util::Result<int64_t> CountSiblingEpisodes(const std::string& user_id, const std::string& season_tmdb_id,
                                             const std::vector<uint64_t>& exclude_ids);
  util::Result<int64_t> CountSiblingEpisodesIncludingDeleted(const std::string& user_id,
                                                             const std::string& season_tmdb_id,
                                                             const std::vector<uint64_t>& exclude_ids);
  util::Result<int64_t> CountSeriesChildren(const std::string& user_id, const std::string& series_tmdb_id,
                                            const std::vector<uint64_t>& exclude_ids);
  util::Result<int64_t> CountSeriesChildrenIncludingDeleted(const std::string& user_id,
                                                            const std::string& series_tmdb_id,
                                                            const std::vector<uint64_t>& exclude_ids);
  util::Result<std::vector<domain::MediaItem>> ListTVDescendants(const std::string& user_id,
                                                                 const domain::MediaItem& item, bool include_deleted);
  util::Result<std::vector<domain::MediaItem>> ListTVAncestors(const std::string& user_id,
                                                               const domain::MediaItem& item, bool include_deleted);

 private:
  explicit Store(db::Querier& tx) : querier_(&tx) {}

  util::Result<pqxx::result> Exec(std::string_view sql, const db::Params& params = {});
  util::Status ExecStatus(std::string_view sql, const db::Params& params = {});
  // "SELECT <item columns> FROM media_items<where and tail>".
  util::Result<std::vector<domain::MediaItem>> SelectItems(const SqlArgs& args, std::string_view tail = "");
  util::Result<std::vector<domain::MediaItem>> QueryItems(std::string_view sql, const db::Params& params);
  util::Result<int64_t> QueryCount(std::string_view sql, const db::Params& params);
  util::Result<int64_t> CountItems(const SqlArgs& args);
  util::Status UpdateExistingMedia(domain::MediaItem& item, bool include_deleted);
  util::Status InsertBatch(std::vector<domain::MediaItem>& items, size_t begin, size_t end);
  util::Status AdvisoryLock(const std::string& user_id, const std::string& key);
  util::Result<std::optional<domain::MediaItem>> FindMostRecentlyPlayed(const std::string& user_id,
                                                                        std::string_view column,
                                                                        const std::string& tmdb_id);
  util::Status Upsert(const std::string& user_id, uint64_t item_id, std::string_view columns, db::Params values,
                      std::string_view assignments);
  util::Status ClearWatchProgressWhere(const std::string& user_id,
                                       const std::function<std::string(SqlArgs&)>& item_condition);
  util::Result<int64_t> CountSiblings(const std::string& user_id, const std::string& season_tmdb_id,
                                      const std::vector<uint64_t>& exclude_ids, bool include_deleted);
  util::Result<int64_t> CountChildrenOfSeries(const std::string& user_id, const std::string& series_tmdb_id,
                                              const std::vector<uint64_t>& exclude_ids, bool include_deleted);

  std::shared_ptr<db::Pool> pool_;  // empty when bound to a transaction
  db::Querier* querier_;
};

inline Store NewStore(std::shared_ptr<db::Pool> pool) { return Store(std::move(pool)); }

// The condition "live row" of media_items (or of an alias).
std::string LiveCondition(std::string_view table = "media_items");

}  // namespace media::store
