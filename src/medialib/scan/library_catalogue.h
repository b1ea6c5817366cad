#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// The part of one user's catalogue writer that a library's runner and
// scanner use. Errors of the store, the prober and the metadata provider
// come back unwrapped, so that deadlines and cut-short fetches are told
// apart by identity. Shared by all runners of the user.
class LibraryCatalogue {
 public:
  virtual ~LibraryCatalogue() = default;

  // The catalogue store the writer works on, for the scanner's reads.
  virtual media::store::Store& MediaStore() = 0;
  // The unsaved items of a new file: [Series, Season,] file item.
  virtual util::Result<std::vector<media::domain::MediaItem>> BuildMediaItemsForPathWithContext(
      const util::Context& ctx, const std::string& path) = 0;
  // Stores the items in one transaction; fills their ids.
  virtual util::Status CreateMediaBatch(std::vector<media::domain::MediaItem>& items) = 0;
  // Reads the facts of a row's changed file again and writes them over the
  // row, live or trashed; the row as written.
  virtual util::Result<media::domain::MediaItem> RefreshMediaFileFacts(const util::Context& ctx,
                                                                       const media::domain::MediaItem& row) = 0;
  // Records walked modification times (row id, time) on rows that record none.
  virtual util::Status RecordMediaFileModTimes(const std::vector<std::pair<uint64_t, util::SysTime>>& times) = 0;
  // Removes the rows of vanished files for good, trash included.
  virtual util::Result<int64_t> HardDeleteMissingMediaItems(const std::vector<media::domain::MediaItem>& items) = 0;
  // Fetches the TMDB texts of the library's items again; the number updated.
  virtual util::Result<int64_t> RefreshMediaLanguageByLibraryPathWithContext(const util::Context& ctx,
                                                                            const std::string& library_path) = 0;
};

}  // namespace medialib::scan
