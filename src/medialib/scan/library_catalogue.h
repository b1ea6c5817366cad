#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/command/failure_kind.h"
#include "media/domain/directory_stats.h"
#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// The part of one user's catalogue that a library's scanner uses: the reads
// of a library's rows and the writes of a pass. Errors come back
// unwrapped; FailureKindOf tells which of them no file is to blame for.
// Shared by all runners of the user.
class LibraryCatalogue {
 public:
  virtual ~LibraryCatalogue() = default;

  // The number of the user's rows under `dir`, trash included, and their
  // latest update.
  virtual util::Result<media::domain::DirectoryStats> GetDirectoryDatabaseStats(const std::string& user_id,
                                                                                std::string_view dir) = 0;
  // The user's rows other than folders at or under the library path, by id.
  virtual util::Result<std::vector<media::domain::MediaItem>> GetMediaItemsByLibraryPath(
      const std::string& user_id, const std::string& library_path, bool include_deleted) = 0;
  // The unsaved items of a new file: [Series, Season,] file item. The file
  // is opened for its probe; its facts are the walk's.
  virtual util::Result<std::vector<media::domain::MediaItem>> BuildMediaItemsForPathWithContext(
      const util::Context& ctx, const KeptFile& file) = 0;
  // Stores the items in one transaction; fills their ids.
  virtual util::Status CreateMediaBatch(std::vector<media::domain::MediaItem>& items) = 0;
  // Reads the facts of a row's changed file again and writes them over the
  // row, live or trashed; the row as written.
  virtual util::Result<media::domain::MediaItem> RefreshMediaFileFacts(const util::Context& ctx,
                                                                       const media::domain::MediaItem& row) = 0;
  // Records walked modification times (row id, time) on rows that record none.
  virtual util::Status RecordMediaFileModTimes(const std::vector<std::pair<uint64_t, util::SysTime>>& times) = 0;
  // Records the devices and inodes of files seen in place: each item's on
  // the row of its id.
  virtual util::Status RecordMediaFileIdentities(const std::vector<media::domain::MediaItem>& items) = 0;
  // The user's film, episode and video rows, live or trashed, that record
  // one of the inodes.
  virtual util::Result<std::vector<media::domain::MediaItem>> FindMediaByFileInodes(
      const std::vector<int64_t>& inodes) = 0;
  // Takes the row of a moved file, live or trashed, to the file's new path
  // and records the file's device and inode; its id and user states stay,
  // and so does its match unless `rebuilt`, the file item built for the new
  // path, replaces it. The row as written; none when the row has left its
  // old path or the new path has a row meanwhile.
  virtual util::Result<std::optional<media::domain::MediaItem>> MoveMediaFile(
      const util::Context& ctx, const media::domain::MediaItem& row, const std::string& path, int64_t device,
      int64_t inode, const media::domain::MediaItem* rebuilt) = 0;
  // Gives the user states of each replaced row to the new row of that id
  // and removes the replaced row; the ids of the rows removed.
  virtual util::Result<std::set<uint64_t>> FoldReplacedFiles(
      const std::vector<std::pair<media::domain::MediaItem, uint64_t>>& replaced) = 0;
  // Holds the rows of vanished files, live or trashed, each while it is
  // still at its path: they are shown nowhere and keep ids and states. The
  // number held.
  virtual util::Result<int64_t> HoldGoneMediaItems(const std::vector<media::domain::MediaItem>& items) = 0;
  // Shows held rows whose files were found again.
  virtual util::Status ShowReturnedMediaItems(const std::vector<media::domain::MediaItem>& items) = 0;
  // The user's film, episode and video rows at or under the library path
  // held for longer than `hold`.
  virtual util::Result<std::vector<media::domain::MediaItem>> ListHeldMediaItemsDue(const std::string& library_path,
                                                                                    std::chrono::seconds hold) = 0;
  // Removes for good, trash included, those of the rows still held for
  // longer than `hold`; the number of rows removed.
  virtual util::Result<int64_t> PurgeHeldMediaItems(const std::vector<media::domain::MediaItem>& items,
                                                    std::chrono::seconds hold) = 0;
  // What an error of the operations above ran into.
  virtual media::command::FailureKind FailureKindOf(const util::Error& error) const = 0;
};

}  // namespace medialib::scan
