#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/command/batched_count.h"
#include "media/command/delete_outcome.h"
#include "media/command/manual_scrape_target.h"
#include "media/command/meta_processor.h"
#include "media/domain/found_file.h"
#include "media/domain/media_item.h"
#include "media/domain/other_disks.h"
#include "media/event/publisher.h"
#include "media/store/store.h"
#include "settings/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace media::command {

// The writer of one user's catalogue: every creation, change, deletion and
// watch-state write of the user's items. Read-only after construction and
// shared by every thread working for the user; consistency rests on
// transactions and the advisory locks the operations take. Each concern
// lives in a .cc file of its own, named in its group below.
struct MediaOperator {
  std::string UserID;
  // Outside any transaction; one instance shared with the user's manager.
  std::shared_ptr<store::Store> Store;
  MediaMetaProcessor MetaProcessor;
  event::MediaItemEventPublisher EventPublisher;
  // Where another disk is mounted, so that permanent deletes leave the files
  // there; none when the library side is not wired in.
  std::shared_ptr<domain::OtherDisks> Disks;

  // ---- Items for a new file (build_items.cc) ----
  // The unsaved items of a new file: its own item, preceded for an episode
  // by the series and season items the catalogue lacks. Errors of the
  // processor, prober and provider come back unwrapped.
  util::Result<std::vector<domain::MediaItem>> BuildMediaItemsForPath(const std::string& path) const;
  util::Result<std::vector<domain::MediaItem>> BuildMediaItemsForPathWithContext(const util::Context& ctx,
                                                                                 const std::string& path) const;
  // The same for a file whose facts its walk read: the file is opened for
  // its probe and not stat'ed again.
  util::Result<std::vector<domain::MediaItem>> BuildMediaItemsForFoundFileWithContext(
      const util::Context& ctx, const domain::FoundFile& file) const;

  // ---- Batch creation and folder items (create_batch.cc, folder_items.h) ----
  // Stores the items in one transaction, gathers plain videos under folder
  // items and announces the inserted items in one "add" event after the
  // commit. A series or season that another writer stored meanwhile is not
  // inserted again: its element is replaced by the stored row.
  util::Status CreateMediaBatch(std::vector<domain::MediaItem>& items) const;

  // ---- Facts of a changed file (file_facts.cc) ----
  // Reads the size, modification time, duration, tracks and subtitles of
  // the row's file again and writes them alone over the row, live or
  // trashed; its match, metadata, place and user states stay. One
  // "refresh" event; the row as written.
  util::Result<domain::MediaItem> RefreshMediaFileFactsWithContext(const util::Context& ctx,
                                                                   const domain::MediaItem& row) const;
  // Records walked modification times on rows that record none, without
  // any other change or event.
  util::Status RecordMediaFileModTimes(const std::vector<std::pair<uint64_t, util::SysTime>>& times) const;

  // ---- Moved files (file_move.cc) ----
  // Takes the row of a moved file, live or trashed, to the file's new path
  // in one transaction under the new path's file lock, and records the
  // file's device and inode; its id, match, metadata and user states stay.
  // A plain video leaves its old folder's folder item and joins the new
  // folder's. None when the row no longer has its old path or a row of the
  // new path exists. One "refresh" event; the row as written.
  util::Result<std::optional<domain::MediaItem>> MoveMediaFile(const domain::MediaItem& row, const std::string& path,
                                                               int64_t device, int64_t inode) const;

  // ---- Files found gone (gone_files.cc) ----
  // Holds the rows of files a scan found gone, each while it is still at
  // the path it was found gone from, with the series, seasons and folder
  // items left without a shown row; ids and states stay. One "delete" event
  // with the rows held; their number.
  util::Result<int64_t> HoldGoneMediaItems(const std::vector<domain::MediaItem>& items) const;
  // Shows held rows whose files were found again, with what holds them.
  // One "refresh" event.
  util::Status ShowReturnedMediaItems(const std::vector<domain::MediaItem>& items) const;
  // Deletes for good, as a hard delete does, those of the rows still held
  // for longer than `hold`, and the folder items left empty by them; the
  // number deleted.
  util::Result<int64_t> PurgeHeldMediaItems(const std::vector<domain::MediaItem>& items,
                                            std::chrono::seconds hold) const;

  // ---- Watch state and favourites (watch_state.cc) ----
  // Writes the parts given; track ids are checked against the item's tracks
  // ("off" also for subtitles, "" clears) before anything is written.
  util::Status UpdateWatchState(uint64_t media_id, std::optional<int64_t> progress_seconds,
                                std::optional<std::string> subtitle_id, std::optional<std::string> audio_id) const;
  util::Status UpdateWatchProgress(uint64_t media_id, int64_t progress_seconds) const;
  util::Status UpdateSelectedSubtitle(uint64_t media_id, std::string subtitle_id) const;
  util::Status UpdateSelectedAudio(uint64_t media_id, std::string audio_id) const;
  // Clears progress and completion of the item, or of its whole season or
  // show; favourites and track choices stay.
  util::Status RemoveWatchState(uint64_t media_id) const;
  util::Status SetFavorite(uint64_t media_id, bool favorite) const;

  // ---- Trash and restore (trash_restore.cc) ----
  // Trash the items with their TV descendants, and the seasons and series
  // they leave without live episodes; a folder item's id or a path stands
  // for every file below the folder. Folder items left with fewer than two
  // children are dissolved. One "delete" event; the count of trashed rows.
  util::Result<int64_t> SoftDeleteMediaByIDs(const std::vector<uint64_t>& ids) const;
  util::Result<int64_t> SoftDeleteMediaByPaths(const std::vector<std::string>& paths) const;
  // Brings the items back with all their TV descendants and ancestors and
  // rebuilds their folder items; a folder item's id is refused. One
  // "refresh" event; the size of the restored set.
  util::Result<int64_t> RestoreMediaByIDs(const std::vector<uint64_t>& ids) const;

  // ---- Permanent and hard deletion (permanent_delete.cc, hard_delete.cc) ----
  // Permanent deletes remove the files inside the user's home first, then
  // the rows with their states, emptied seasons and series and dissolved
  // folder items, in one transaction. Trashed rows count.
  // A file that is not the row's own, or that lies where another disk is
  // mounted, is left where it is, and its row goes. Each file removed or left is named in the user's "media" log and
  // in the behaviour log.
  PermanentDeletion PermanentDeleteMediaByIDs(const std::vector<uint64_t>& ids) const;
  PermanentDeletion PermanentDeleteMediaByPaths(const std::vector<std::string>& paths) const;
  // Empties the trash in pages of 200; on an error, what was done before.
  PermanentDeletion ClearTrashMedia() const;
  // Hard deletes remove rows only; files are never touched.
  util::Result<int64_t> HardDeleteMissingMediaItems(const std::vector<domain::MediaItem>& items) const;
  util::Status DeleteMediaByLibraryPath(const std::string& library_path) const;
  // The live films, episodes and videos outside every library path; the
  // number found.
  util::Result<int64_t> DeleteMediaOutsideLibraryPaths(const std::vector<std::string>& library_paths) const;
  util::Status DeleteMediaItems(const std::vector<domain::MediaItem>& items) const;
  util::Status DeleteMediaByIDs(const std::vector<uint64_t>& ids) const;
  // Debug wipes: everything of the user, or the live folder items and plain
  // videos without any reconciliation; one "refresh" event with no items.
  util::Status DeleteAllMediaItems() const;
  util::Result<int64_t> DeleteOtherMediaItemsForDebug() const;

  // ---- Episode ancestors (tv_ancestors.h) ----
  // Removes the episode's season row, then its series row, when nothing else
  // (trashed rows included) needs them; `exclude` holds the episode itself.
  util::Status DeleteEpisodeAncestorsIfNeeded(const domain::MediaItem& episode, std::vector<uint64_t> exclude) const;
  util::Status DeleteEpisodeAncestorsIfNeededWithStore(store::Store& tx, const domain::MediaItem& episode,
                                                       std::vector<uint64_t> exclude) const;

  // ---- Manual match (manual_scrape.cc) ----
  // Binds a film, episode or plain video to a TMDB film; the file's own
  // facts and the row's id and state stay. No event.
  util::Result<domain::MediaItem> ManualScrapeMovie(uint64_t media_id, const std::string& movie_id) const;
  util::Result<domain::MediaItem> ManualScrapeMovieWithContext(const util::Context& ctx, uint64_t media_id,
                                                               const std::string& movie_id) const;
  // The same for a request checked before (by the match-task queue): the row
  // is read again only under its locks.
  util::Result<domain::MediaItem> ManualScrapeMovieWithContext(const util::Context& ctx,
                                                               const ManualScrapeMovieRequest& request) const;
  // Binds each file to an episode of one season of a TMDB series and writes
  // the series and season rows; one row per binding, in binding order.
  util::Result<std::vector<domain::MediaItem>> ManualScrapeTVSeason(
      const std::string& series_id, int season_number, const std::vector<ManualScrapeTVBinding>& bindings) const;
  util::Result<std::vector<domain::MediaItem>> ManualScrapeTVSeasonWithContext(
      const util::Context& ctx, const std::string& series_id, int season_number,
      const std::vector<ManualScrapeTVBinding>& bindings) const;
  util::Result<std::vector<domain::MediaItem>> ManualScrapeTVSeasonWithContext(
      const util::Context& ctx, const ManualScrapeTVSeasonRequest& request) const;

  // ---- Rescrape and unmatch (rescrape.cc, unmatch.cc) ----
  // Matches the file again from scratch, bypassing the TMDB response cache;
  // a season or series rescrapes each of its live episodes and returns its
  // own row as read. No event.
  util::Result<domain::MediaItem> RescrapeMedia(uint64_t media_id) const;
  util::Result<domain::MediaItem> RescrapeMediaWithContext(const util::Context& ctx, uint64_t media_id) const;
  // In order; the first error ends the list, earlier items stay rescraped.
  util::Status RescrapeMediaItemsWithContext(const util::Context& ctx, const std::vector<uint64_t>& media_ids) const;
  // Turns a film or episode back into a plain video, or dissolves a season
  // or series into plain videos; a plain video is left as it is. No event.
  util::Status UnmatchMedia(uint64_t media_id) const;

  // ---- Language refresh (language_refresh.cc) ----
  // Fetches again, in the user's language, the texts of the library's films
  // and episodes (trashed ones too) and of their series and seasons, in
  // batches of one transaction and one "refresh" event each. The count of
  // rows written, also when an error stopped the refresh.
  BatchedCount RefreshMediaLanguageByLibraryPath(const std::string& library_path) const;
  BatchedCount RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                            const std::string& library_path) const;
};

// The user's operator over the process-wide metadata provider and prober.
std::shared_ptr<MediaOperator> NewMediaOperatorWithSettingsStore(
    const std::string& user_id, std::shared_ptr<store::Store> store,
    std::shared_ptr<settings::store::Store> settings_store);

}  // namespace media::command
