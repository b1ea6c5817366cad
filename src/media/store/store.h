#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.h"
#include "db/querier.h"
#include "db/row_table.h"
#include "media/domain/cast_info.h"
#include "media/domain/directory_stats.h"
#include "media/domain/folder_view.h"
#include "media/domain/media_item.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/media_list_query.h"
#include "media/domain/media_user_state.h"
#include "media/domain/overview_items.h"
#include "media/domain/season_summary.h"
#include "media/store/list_query.h"
#include "media/store/search.h"
#include "media/store/sql_args.h"
#include "util/error.h"
#include "util/timefmt.h"

namespace media::store {

// One page of a list, the user's state rows of its items by item id, and
// the number of rows of the whole list.
struct MediaListPage {
  std::vector<domain::MediaItem> Items;
  int64_t Total = 0;
  std::map<uint64_t, domain::MediaUserState> States;
};

// Which of a user's rows a lookup sees: those shown in the library, those
// also held for files a scan found gone, or every row, the trash too. A
// lookup of one row takes a shown row before a held one and a held one
// before a trashed one, then the lowest id.
enum class RowsSeen { kShown, kShownOrHeld, kAll };

// The episodes below one series or season, by how they are seen.
struct TVFamilyCounts {
  int64_t Shown = 0;
  int64_t Held = 0;
  int64_t Trashed = 0;
};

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
  // already bound, fn runs inside the same transaction under a savepoint:
  // fn's error undoes fn's writes alone and is returned.
  util::Status WithTx(const std::function<util::Status(Store&)>& fn);
  // Inside a transaction: runs fn under a savepoint, rolled back to when fn
  // fails, so the transaction goes on without fn's writes. Outside one it
  // is WithTx. (savepoint.cc)
  util::Status WithSavepoint(const std::function<util::Status(Store&)>& fn);

  // ---- Whole items ----
  // Inserts in batches of 200 rows, all or nothing; fills ids and times.
  util::Status CreateMediaBatch(std::vector<domain::MediaItem>& items);
  // Writes every column of the user's live row (kErrRecordNotFound when
  // none); updated_at is set to now, also in the item.
  util::Status UpdateMedia(domain::MediaItem& item);
  // The same for a live or trashed row; DeletedAt moves it in or out.
  util::Status UpdateMediaIncludingDeleted(domain::MediaItem& item);
  // Of the user's row out of the trash, held or not.
  util::Status UpdateMediaParentID(const std::string& user_id, uint64_t item_id, uint64_t parent_id);
  // Writes only the named columns (a partial description of fetched_columns.h) from the record into
  // the user's row, live, trashed or held, and updated_at = now; the item
  // becomes the whole row as written. kErrRecordNotFound when none. For a
  // row the caller holds locked. (fetched_columns.cc)
  util::Status UpdateMediaColumns(domain::MediaItem& item, const db::RowTable<domain::MediaItem>& columns);

  // ---- File facts (file_facts.cc) ----
  // Writes the file's size, duration, tracks, subtitles, modification time,
  // device and inode from the record into the user's row, live or trashed,
  // and updated_at = now, also in the item; kErrRecordNotFound when none.
  util::Status UpdateMediaFileFacts(domain::MediaItem& item);
  // Gives the user's row, live or trashed, the item's path, parent, device
  // and inode while the row's path is still `from`, and updated_at = now,
  // also in the item; a held row is shown again. False when the row has
  // another path or is gone.
  util::Result<bool> MoveMediaFilePath(domain::MediaItem& item, const std::string& from);
  // Records each walked modification time on the user's row of that id
  // while the row records none; updated_at is not moved. 200 rows a
  // statement.
  util::Status RecordMediaFileModTimes(const std::string& user_id,
                                       const std::vector<std::pair<uint64_t, util::SysTime>>& times);

  // ---- Rows of files found gone (gone_files.cc) ----
  // Holds the user's rows of files a scan found gone, each (id, path) only
  // while the row is still at that path and not held, then the series,
  // seasons and folder items they leave without a shown child. The ids of
  // the file rows held.
  util::Result<std::vector<uint64_t>> HoldGoneMediaFiles(const std::string& user_id,
                                                         const std::vector<std::pair<uint64_t, std::string>>& rows);
  // Shows the user's held rows of the ids again, with the series, seasons
  // and folder items they belong to; the series and seasons of those not in
  // the trash leave the trash too, unless another row of their key is out
  // of it.
  util::Status ShowReturnedMediaFiles(const std::string& user_id, const std::vector<uint64_t>& ids);
  // Holds the series and seasons that the rows of the ids (just trashed)
  // leave without a shown child: those that stayed out of the trash for a
  // held child below them.
  util::Status HoldTVAncestorsLeftUnshown(const std::string& user_id, const std::vector<uint64_t>& ids);
  // The user's film, episode and video rows at or under the folder held
  // for longer than `hold`, by id.
  util::Result<std::vector<domain::MediaItem>> ListHeldMediaFilesDue(const std::string& user_id,
                                                                     std::string_view folder,
                                                                     std::chrono::seconds hold);
  // Of the ids, the user's rows still held for longer than `hold`, locked
  // until the end of the transaction (only inside WithTx).
  util::Result<std::vector<domain::MediaItem>> LockHeldMediaFilesDue(const std::string& user_id,
                                                                     const std::vector<uint64_t>& ids,
                                                                     std::chrono::seconds hold);
  // Deletes the user's held folder items that no row lies in any more.
  util::Status DeleteEmptyHeldFolders(const std::string& user_id);

  // ---- Deletes and restore by id ----
  util::Status SoftDeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status RestoreMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  // Of the trashed film, episode and video rows among the ids, folds each
  // one whose file has a live row into that row, and of several of one file
  // without one all but the one GetFileBackedMediaByPath would take into
  // it: the user's states merge field by field into the row that stays and
  // the folded row is deleted. Returns the ids folded away, so that the
  // rest can be restored without a second live row of a file.
  util::Result<std::set<uint64_t>> FoldTrashedFileCopies(const std::string& user_id, const std::vector<uint64_t>& ids);
  // The same for the trashed series and season rows among the ids: each
  // one folds into the live row of its key (a series by TMDB id, a season
  // by its series' TMDB id and season number), and of several trashed ones
  // of a key without a live row all but the lowest id fold into that one.
  // Other rows of the ids and live rows are never folded away.
  util::Result<std::set<uint64_t>> FoldTrashedTVAncestors(const std::string& user_id, const std::vector<uint64_t>& ids);
  // For each (old id, new id) pair of the user's rows: the old row, whose
  // file another file of the same item replaced, folds into the new row.
  // The old ids folded.
  util::Result<std::set<uint64_t>> FoldReplacedFiles(const std::string& user_id,
                                                     const std::vector<std::pair<uint64_t, uint64_t>>& pairs);
  util::Status DeleteMediaByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status HardDeleteMediaRecordsByIDs(const std::string& user_id, const std::vector<uint64_t>& ids);
  util::Status DeleteAllMediaItems(const std::string& user_id);

  // ---- Plain reads ----
  util::Result<domain::MediaItem> GetMediaByID(const std::string& user_id, uint64_t id);
  // The user's rows of the ids, live, trashed or held, by id, locked until
  // the end of the transaction, so that commands on one item write one after
  // the other (only inside WithTx; WriteLocks takes them in their place of
  // the lock order). (write_locks.cc)
  util::Result<std::vector<domain::MediaItem>> LockMediaRows(const std::string& user_id,
                                                             const std::vector<uint64_t>& ids);
  util::Result<std::vector<domain::MediaItem>> ListOtherMediaItems(const std::string& user_id);
  util::Result<int64_t> CountAllMediaItems(const std::string& user_id);

  // ---- Transaction-scoped advisory locks (only inside WithTx) ----
  // Key "<type>:<tmdb id>"; fails with "tmdb id is empty" before any SQL.
  util::Status AcquireMediaItemKeyLock(const std::string& user_id, std::string_view item_type,
                                       std::string_view tmdb_id);
  // Key "directory:<folder>" of the normalised folder path.
  util::Status AcquireDirectoryPathLock(const std::string& user_id, std::string_view dir_path);
  // Key "file:<path>" of a video file's path, exactly as given.
  util::Status AcquireMediaFilePathLock(const std::string& user_id, std::string_view file_path);

  // ---- User states ----
  // The upserts and SetFavorite with a time write only for a live item of the
  // user and answer kErrRecordNotFound for any other id. Every write of a
  // state moves its update time.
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
  // The summaries of the live seasons of the series, by series TMDB id, each
  // series' in season order, read by the columns that a summary keeps;
  // their LocalEpisodeCount is 0.
  util::Result<std::map<std::string, std::vector<domain::MediaSeasonSummary>>> ListSeasonSummariesBySeriesTmdbIDs(
      const std::string& user_id, const std::vector<std::string>& series_tmdb_ids);
  util::Result<std::map<std::string, int64_t>> CountEpisodesBySeasonTmdbIDs(
      const std::string& user_id, const std::vector<std::string>& season_tmdb_ids);
  // Episodes of the season other than the excluded ones that are not in the
  // trash, held ones included.
  util::Result<int64_t> CountSiblingEpisodes(const std::string& user_id, const std::string& season_tmdb_id,
                                             const std::vector<uint64_t>& exclude_ids);
  util::Result<int64_t> CountSiblingEpisodesIncludingDeleted(const std::string& user_id,
                                                             const std::string& season_tmdb_id,
                                                             const std::vector<uint64_t>& exclude_ids);
  // Seasons and episodes of the series other than the excluded ones that are
  // not in the trash, held ones included.
  util::Result<int64_t> CountSeriesChildren(const std::string& user_id, const std::string& series_tmdb_id,
                                            const std::vector<uint64_t>& exclude_ids);
  util::Result<int64_t> CountSeriesChildrenIncludingDeleted(const std::string& user_id,
                                                            const std::string& series_tmdb_id,
                                                            const std::vector<uint64_t>& exclude_ids);
  util::Result<std::vector<domain::MediaItem>> ListTVDescendants(const std::string& user_id,
                                                                 const domain::MediaItem& item, bool include_deleted);
  util::Result<std::vector<domain::MediaItem>> ListTVAncestors(const std::string& user_id,
                                                               const domain::MediaItem& item, bool include_deleted);
  // The episodes of the series (type Series) or season (type Season) of the
  // TMDB id. (tv_family.cc)
  util::Result<TVFamilyCounts> CountTVFamily(const std::string& user_id, std::string_view item_type,
                                             const std::string& tmdb_id);

  // ---- Lists ----
  // One page of the user's live items for the query, in its order; the page
  // is one that PaginationMeta::Of gives. "continue" lists the most recently
  // watched row of each show.
  util::Result<std::vector<domain::MediaItem>> ListMedia(const std::string& user_id,
                                                         const domain::NormalizedMediaListQuery& query,
                                                         const domain::PaginationMeta& page);
  util::Result<int64_t> CountMedia(const std::string& user_id, const domain::NormalizedMediaListQuery& query);
  // What a caller does with a page while its total is counted.
  using PageStep = std::function<util::Status(MediaListPage& page)>;
  // The page of ListMedia read with its items' state rows, and the total of
  // CountMedia: two statements, run at once outside a transaction. Then
  // `with_page`, when given, runs on the page while the total is counted;
  // its error is the call's.
  util::Result<MediaListPage> ListMediaPage(const std::string& user_id, const domain::NormalizedMediaListQuery& query,
                                            const domain::PaginationMeta& page, const PageStep& with_page = {});
  // ListMediaPage for a "continue" query, from one ranking of the started
  // rows in one statement.
  util::Result<MediaListPage> ListContinueMediaPage(const std::string& user_id,
                                                    const domain::NormalizedMediaListQuery& query,
                                                    const domain::PaginationMeta& page);
  // The trashed films, episodes and videos, latest deletion first unless
  // the query names a sort key.
  util::Result<std::vector<domain::MediaItem>> ListDeletedMedia(const std::string& user_id,
                                                                const domain::NormalizedMediaListQuery& query);
  // The same, held ones included, at most `limit` rows when limit > 0: what
  // emptying the trash removes.
  util::Result<std::vector<domain::MediaItem>> ListDeletedMediaBatch(const std::string& user_id,
                                                                     const domain::NormalizedMediaListQuery& query,
                                                                     int limit);
  util::Result<int64_t> CountDeletedMedia(const std::string& user_id, const domain::NormalizedMediaListQuery& query);

  // ---- Facets and overviews ----
  // Each facet counted with its own dimension of the query lifted; in
  // display order.
  util::Result<domain::MediaListFacets> GetMediaFacets(const std::string& user_id,
                                                       const domain::NormalizedMediaListQuery& query);
  util::Result<std::vector<domain::MediaGenreOverviewItem>> ListMediaGenreOverviews(const std::string& user_id);
  util::Result<std::vector<domain::MediaYearOverviewItem>> ListMediaYearOverviews(const std::string& user_id);

  // ---- Lookups ----
  util::Result<std::optional<domain::MediaItem>> FindMediaItemByTypeAndTmdbID(const std::string& user_id,
                                                                              std::string_view item_type,
                                                                              const std::string& tmdb_id,
                                                                              RowsSeen seen);
  util::Result<std::optional<domain::MediaItem>> FindMediaItemByTypeAndPath(const std::string& user_id,
                                                                            std::string_view item_type,
                                                                            const std::string& path, RowsSeen seen);
  // The film, else the episode, else the video at exactly that path;
  // kErrRecordNotFound when none.
  util::Result<domain::MediaItem> GetFileBackedMediaByPath(const std::string& user_id, const std::string& path,
                                                           bool include_deleted);
  // Rows of every type but Directory at or under the library folder.
  util::Result<std::vector<domain::MediaItem>> GetMediaItemsByLibraryPath(const std::string& user_id,
                                                                          const std::string& library_path,
                                                                          bool include_deleted);
  // File-backed rows under none of the folders (all of them for none).
  util::Result<std::vector<domain::MediaItem>> GetMediaItemsOutsideLibraryPaths(
      const std::string& user_id, const std::vector<std::string>& library_paths, bool include_deleted);
  // Top-level folder items, films and videos of the library, and the series
  // of which an episode lies there; folder items first, then by title.
  util::Result<std::vector<domain::MediaItem>> ListLibraryTopLevelDisplayMedia(const std::string& user_id,
                                                                               const std::string& library_path,
                                                                               bool include_deleted);
  util::Result<std::vector<domain::MediaItem>> ListMediaByIDs(const std::string& user_id,
                                                              const std::vector<uint64_t>& ids, bool include_deleted);
  // File-backed rows at or under any of the paths.
  util::Result<std::vector<domain::MediaItem>> ListFileBackedMediaByPaths(const std::string& user_id,
                                                                          const std::vector<std::string>& paths,
                                                                          bool include_deleted);
  util::Result<std::vector<domain::MediaItem>> ListFileBackedMediaItems(const std::string& user_id);

  // ---- Folder items ----
  // Rows of any type strictly below the folder, trash included.
  util::Result<domain::DirectoryStats> GetDirectoryDatabaseStats(const std::string& user_id, std::string_view dir);
  util::Result<uint64_t> GetLibraryVideoCountByPath(const std::string& user_id, std::string_view library_path);
  // Directory children first, then by title and id.
  util::Result<std::vector<domain::MediaItem>> ListMediaByParentID(const std::string& user_id, uint64_t parent_id);
  util::Result<std::vector<domain::MediaItem>> ListDirectVideoChildren(const std::string& user_id, uint64_t parent_id);
  // The children of a folder item out of the trash, held ones too: a held
  // child comes back into its folder item.
  util::Result<int64_t> CountDirectChildren(const std::string& user_id, uint64_t parent_id);
  util::Result<std::vector<domain::MediaItem>> ListDirectChildren(const std::string& user_id, uint64_t parent_id);
  // At most `per_parent` non-folder children of each parent by title.
  util::Result<std::map<uint64_t, std::vector<domain::MediaItem>>> ListMediaPreviewChildrenByParentIDs(
      const std::string& user_id, const std::vector<uint64_t>& parent_ids, int per_parent);
  // Top-level videos lying directly in the folder.
  util::Result<std::vector<domain::MediaItem>> ListVideoItemsByExactParentPath(const std::string& user_id,
                                                                               std::string_view dir);
  util::Result<int64_t> CountTopLevelVideosByExactParentPath(const std::string& user_id, std::string_view dir);
  // Top-level videos and folder items lying directly in the folder.
  util::Result<std::vector<domain::MediaItem>> ListTopLevelDirectoryEligibleChildrenByPath(const std::string& user_id,
                                                                                           std::string_view dir);

  // ---- Folder view ----
  util::Result<domain::MediaFolderView> GetMediaFolderView(const std::string& user_id, std::string_view dir,
                                                           const domain::NormalizedMediaListQuery& query,
                                                           const domain::PaginationMeta& page);

  // ---- Search and cast ----
  // Title hits of films, series and videos, people and path hits; the
  // keyword is trimmed and matched literally, ignoring case. Each group is
  // cut at kSearchGroupLimit.
  util::Result<MediaSearchResult> SearchMediaByCategory(const std::string& user_id, const std::string& keyword);
  // Films, series, videos and path hits in one list, each item once.
  util::Result<std::vector<domain::MediaItem>> SearchMedia(const std::string& user_id, const std::string& keyword);
  util::Result<std::vector<MediaSearchCast>> SearchCasts(const std::string& user_id, const std::string& keyword);
  // The person's cast entry of a film or series first, then of the oldest
  // item.
  util::Result<std::optional<domain::MediaCastInfo>> FindCastByTmdbID(const std::string& user_id,
                                                                      const std::string& tmdb_id);
  // The films and seasons the person is credited in (a series' cast counts
  // for its seasons, an episode's for its season).
  util::Result<std::vector<domain::MediaItem>> ListMediaWorksByCastTmdbID(const std::string& user_id,
                                                                          const std::string& tmdb_id);

 private:
  explicit Store(db::Querier& tx) : querier_(&tx) {}

  // How a statement on the pool is planned: prepared on its connection, or
  // planned for its values on every run, for the lists whose filters are
  // parameters (db::Pool::ExecForValues). In a transaction all run unnamed.
  enum class Plan { kPrepared, kForValues };

  util::Result<pqxx::result> Exec(std::string_view sql, const db::Params& params = {}, Plan plan = Plan::kPrepared);
  util::Status ExecStatus(std::string_view sql, const db::Params& params = {});
  // "SELECT <item columns> FROM media_items<where and tail>".
  util::Result<std::vector<domain::MediaItem>> SelectItems(const SqlArgs& args, std::string_view tail = "",
                                                           Plan plan = Plan::kPrepared);
  // The user's live row of the id, read with `tail`; kErrRecordNotFound
  // when there is none.
  util::Result<domain::MediaItem> SelectLiveByID(const std::string& user_id, uint64_t id, std::string_view tail);
  util::Result<std::vector<domain::MediaItem>> QueryItems(std::string_view sql, const db::Params& params,
                                                          Plan plan = Plan::kPrepared);
  util::Result<int64_t> QueryCount(std::string_view sql, const db::Params& params, Plan plan = Plan::kPrepared);
  util::Result<int64_t> CountItems(const SqlArgs& args);
  util::Status UpdateExistingMedia(domain::MediaItem& item, bool include_deleted);
  util::Status InsertBatch(std::vector<domain::MediaItem>& items, size_t begin, size_t end);
  util::Status AdvisoryLock(const std::string& user_id, const std::string& key);
  // Runs the (copy id, keep id) pairs that `pairs_sql` selects through
  // media_fold_file_copies; the copy ids.
  util::Result<std::set<uint64_t>> FoldPairs(const std::string& pairs_sql, const SqlArgs& args);
  util::Result<std::optional<domain::MediaItem>> FindMostRecentlyPlayed(const std::string& user_id,
                                                                        std::string_view column,
                                                                        const std::string& tmdb_id);
  util::Status Upsert(const std::string& user_id, uint64_t item_id, std::string_view columns, db::Params values,
                      std::string_view assignments);
  util::Status ClearWatchProgressWhere(const std::string& user_id,
                                       const std::function<std::string(SqlArgs&)>& item_condition);
  util::Result<int64_t> CountSiblings(const std::string& user_id, const std::string& season_tmdb_id,
                                      const std::vector<uint64_t>& exclude_ids, bool include_deleted);
  // Holds the series, seasons and, with `folders`, folder items that the
  // rows of the ids leave without a shown child.
  util::Status HoldContainersLeftUnshown(const std::string& user_id, std::vector<uint64_t> members, bool folders);
  util::Result<int64_t> CountChildrenOfSeries(const std::string& user_id, const std::string& series_tmdb_id,
                                              const std::vector<uint64_t>& exclude_ids, bool include_deleted);

  // The page of a normalised query with its states; only a continue page
  // carries a total.
  util::Result<MediaListPage> ListPage(const std::string& user_id, const domain::NormalizedMediaListQuery& q,
                                       const domain::PaginationMeta& page);
  // The continue page of a normalised query with its states and the list's
  // total, 0 when the page is empty.
  util::Result<MediaListPage> ListContinueMedia(const std::string& user_id, const domain::NormalizedMediaListQuery& q,
                                                const domain::PaginationMeta& page);
  util::Result<int64_t> CountContinueMedia(const std::string& user_id, const domain::NormalizedMediaListQuery& q);
  util::Result<std::vector<domain::MediaItem>> ListDeleted(const std::string& user_id,
                                                           const domain::NormalizedMediaListQuery& query, int limit,
                                                           bool with_held);
  util::Result<std::vector<domain::MediaItem>> SearchMediaByTitleAndTypes(const std::string& user_id,
                                                                          const std::string& pattern,
                                                                          const std::vector<std::string>& types);
  util::Result<std::map<std::string, int64_t>> CountMediaWorksByCastTmdbIDs(const std::string& user_id,
                                                                            const std::vector<std::string>& tmdb_ids);

  std::shared_ptr<db::Pool> pool_;  // empty when bound to a transaction
  db::Querier* querier_;
};

inline Store NewStore(std::shared_ptr<db::Pool> pool) { return Store(std::move(pool)); }

// The condition "live row" of media_items (or of an alias): neither in the
// trash nor held by a scan for a file found gone.
std::string LiveCondition(std::string_view table = "media_items");
// Movie, Episode and Video: the types whose path names a video file.
std::vector<std::string> FileBackedMediaItemTypes();
// The ORDER BY key that puts a file's film row first, then its episode, then
// its video row.
inline constexpr std::string_view kFileBackedTypeRank =
    "CASE item_type WHEN 'Movie' THEN 0 WHEN 'Episode' THEN 1 WHEN 'Video' THEN 2 ELSE 3 END";

}  // namespace media::store
