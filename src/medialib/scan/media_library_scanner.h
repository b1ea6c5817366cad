#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "logging/logcollector.h"
#include "logging/logger.h"
#include "media/domain/media_item.h"
#include "medialib/domain/media_library.h"
#include "medialib/domain/mount_ids.h"
#include "medialib/scan/build_ahead.h"
#include "medialib/scan/changed_files.h"
#include "medialib/scan/directory_groups.h"
#include "medialib/scan/gone_files.h"
#include "medialib/scan/library_catalogue.h"
#include "medialib/scan/library_scanner.h"
#include "medialib/scan/meta_failure.h"
#include "medialib/scan/moved_files.h"
#include "medialib/scan/scan_cache.h"
#include "medialib/scan/scan_result.h"
#include "medialib/scan/scan_stats.h"
#include "medialib/scan/unreadable_entries.h"

namespace medialib::scan {

// Reconciles one library's part of the catalogue with its folder: walks
// it, ends early when nothing changed, takes the rows of moved files along,
// shows held rows whose files came back, stores the items of new files
// folder by folder, hands the user states of replaced files on, reads the
// facts of changed files again, holds the rows of vanished files and
// deletes those held for longer than the hold period; below a share no
// longer mounted, or one that does not answer, it does none of it.
// Passes run one at a time under the owning runner's scan lock.
class MediaLibraryScanner : public LibraryScanner {
 public:
  MediaLibraryScanner(const domain::MediaLibrary& library, std::shared_ptr<LibraryCatalogue> catalogue);

  util::Result<bool> Scan(const util::Context& ctx) override;
  void ReplaceLibrary(const domain::MediaLibrary& library) override;
  int ResetScanState() override;
  int ClearMetaFailures() override;
  bool ClearMetaFailure(const std::string& path) override;
  void LogMetaFailures() override;
  void Detach() override;
  void SetWriteCheck(std::function<util::Status()> check) override;
  void SetLibraryRecord(std::shared_ptr<LibraryRecord> record) override;

  void ClearCache();
  bool HasDirectoryCache() const;
  int MetaFailureCount() const;
  ScanStats LastScanStats() const;

 private:
  using TypeCounts = std::map<std::string, int64_t>;
  struct Pass;

  // One pass in its steps, each below in pass order.
  util::Status RunPass(const util::Context& ctx, Pass& pass);
  // Walks the folder and finds the recorded mount points no longer mounted.
  util::Status WalkLibrary(const util::Context& ctx, Pass& pass);
  util::Result<ScanResult> ScanLibraryVideoPaths(const util::Context& ctx) const;
  // The mount points the pass compares with: those recorded, or today's
  // when none were, which are then recorded.
  util::Result<std::vector<std::string>> ReferenceMountPoints(const ScanResult& walk);
  // True when neither the folder nor the catalogue changed since the last
  // complete pass.
  util::Result<bool> IsUnchanged(Pass& pass);
  // Reads the rows and sorts the walked files and the rows into new files,
  // vanished rows and changed files; nothing below an unreadable entry or
  // an unmounted share is new or vanished.
  util::Status CompareWithCatalogue(Pass& pass);
  // Stores the user states of rows whose files were replaced on their new
  // rows (scanner_replacements.cc); those rows leave the vanished ones.
  util::Status CarryReplacedStates(const util::Context& ctx, Pass& pass);
  // Records the complete pass in the cache.
  util::Status RememberPass(Pass& pass);
  // Records the mount points and what identifies their disks when they
  // changed, whatever else the pass could not read or do.
  util::Status RememberMounts(const Pass& pass);
  // Whether a walked file's failure is due for its retry: the pass then
  // compares the folder though nothing changed.
  bool RetryDue(const ScanResult& walk) const;
  // Failures for files that have a row made since, stored by this instance
  // or another, are dropped (scanner_failures.cc).
  void DropFailuresOfStoredFiles(const Pass& pass);
  // TMDB's fault when the pass's files failed on unusable answers while
  // TMDB refuses every request of a kind alike.
  util::Status CheckRefusedAlike(const Pass& pass) const;
  // Files that failed on TMDB's answers in a pass that ended as TMDB's
  // fault wait for no retry delay.
  void ForgetAnswerFailures(const Pass& pass);
  struct PlannedFile;
  struct AddedMedia;

  // Builds and stores the items of the new files, folder by folder.
  util::Status CreateAddedMedia(const util::Context& ctx, const std::vector<ScanDirectoryVideoGroup>& groups,
                                Pass& pass);
  // What becomes of each new file, by folder; the files to build go to `jobs`.
  std::vector<std::vector<PlannedFile>> PlanAddedFiles(const std::vector<ScanDirectoryVideoGroup>& groups,
                                                       const Pass& pass, std::vector<BuildAhead::Job>& jobs) const;
  // Stores a folder's films and episodes as they come, its plain videos last.
  util::Status StoreGroup(const util::Context& ctx, const std::vector<PlannedFile>& group, BuildAhead& ahead,
                          AddedMedia& added, Pass& pass);
  // The items of one file; none for a file skipped or failed, an error
  // when the pass ends.
  util::Result<std::vector<media::domain::MediaItem>> TakeBuiltItems(const util::Context& ctx, const PlannedFile& file,
                                                                     BuildAhead& ahead, Pass& pass);
  // The error that ends the pass for a failed build or re-read of a file's
  // facts: a cancellation, a deadline, an outage of the database or of
  // TMDB. None when the file alone is to blame.
  std::optional<util::Error> PassEndingError(const util::Context& ctx, const util::Error& error) const;
  void RecordFailure(const std::string& path, const util::Error& error, Pass& pass);
  util::Status StoreAdded(const util::Context& ctx, std::vector<media::domain::MediaItem>& items, AddedMedia& added,
                          Pass& pass);
  // Refuses a new file that must not reach a batch.
  static util::Status CheckNewFile(const KeptFile& file);
  // Stores `items` unless the pass was cancelled or the runner detached.
  util::Status StoreItems(const util::Context& ctx, std::vector<media::domain::MediaItem>& items, Pass& pass);
  // Reads the facts of changed files again and records the times of rows
  // that have none.
  util::Status RefreshChangedFiles(const util::Context& ctx, const ChangedFiles& changes, Pass& pass);
  // Takes the rows of moved files to their new paths (scanner_moves.cc):
  // within the library, from the user's other libraries into it, and out
  // of it into them. Those files and rows leave the new files and vanished
  // rows.
  util::Status CarryMovedFiles(const util::Context& ctx, Pass& pass);
  // Moves the paired rows; `walk` holds the new paths.
  util::Status MoveRows(const util::Context& ctx, const ScanResult& walk, const std::vector<MovedFile>& moves,
                        Pass& pass);
  // The user's rows outside this library whose files are gone from their
  // paths and that some new file of the pass could be.
  util::Result<std::vector<media::domain::MediaItem>> RowsGoneFromOtherLibraries(const Pass& pass);
  // What the user's other libraries hold now, walked when rows of this one
  // vanished.
  util::Result<ScanResult> WalkOtherLibraries(const util::Context& ctx) const;
  // The file item built for a moved file's new path to replace the row's
  // match; none when the match stays: one chosen by hand, a film's or an
  // episode's whose new path reads as its old one or as nothing, or a build
  // that failed for the file alone. A plain video takes its new name's.
  util::Result<std::optional<media::domain::MediaItem>> MatchForNewPath(const util::Context& ctx, const MovedFile& move,
                                                                        int64_t folder_videos) const;
  // Whether a file that could not be built or read is gone from its path.
  bool VanishedMeanwhile(const std::string& path) const;
  // Records a failed file, unless it vanished or its share did not answer:
  // then the next pass tries it.
  void FailOrVanish(const std::string& path, const util::Error& error, Pass& pass);
  // Shows the held rows whose files are back at their paths
  // (scanner_gone_files.cc).
  util::Status ShowReturnedRows(const util::Context& ctx, Pass& pass);
  // Holds the rows of files found gone that are not held yet.
  util::Status HoldVanishedRows(const util::Context& ctx, Pass& pass);
  // Deletes the library's rows held for longer than the hold period whose
  // files are still gone.
  util::Status PurgeHeldRows(const util::Context& ctx, Pass& pass);
  // Notes the folders whose every row is held once the pass held and purged.
  void NoteEmptiedFolders(Pass& pass) const;
  util::Status CheckCanWrite(const util::Context& ctx) const;
  void RecordBehavior(const std::string& action, int64_t count, const TypeCounts& types,
                      const std::vector<std::string>& paths = {}) const;
  // The event of an action on the rows of files: their types and the first
  // of their paths.
  void RecordRowsBehavior(const std::string& action, int64_t count,
                          const std::vector<media::domain::MediaItem>& rows) const;

  std::shared_ptr<LibraryCatalogue> catalogue_;
  domain::MediaLibrary library_;  // replaced only between passes
  ScanCacheManager cache_;
  MetaFailureRegistry failures_;
  UnreadableEntries unreadable_;                    // written by passes only
  std::shared_ptr<LibraryRecord> record_;           // set before the first pass
  std::optional<std::vector<std::string>> mounts_;  // the reference, read from the record when set
  domain::RecordedMountIds mount_ids_;              // of the reference, read from the record when set
  const std::chrono::seconds answer_retry_delay_ = AnswerRetryDelayFromEnv();
  const std::chrono::seconds gone_file_hold_ = GoneFileHoldFromEnv();
  logging::Entry logger_;
  std::atomic<bool> detached_ = false;
  std::function<util::Status()> write_check_;  // set before the first pass
  std::string last_error_;                     // of the latest pass; "" after a success

  mutable std::shared_mutex stats_mu_;
  ScanStats last_stats_;
};

inline std::unique_ptr<MediaLibraryScanner> NewMediaLibraryScanner(const domain::MediaLibrary& library,
                                                                   std::shared_ptr<LibraryCatalogue> catalogue) {
  return std::make_unique<MediaLibraryScanner>(library, std::move(catalogue));
}

}  // namespace medialib::scan
