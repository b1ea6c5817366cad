/*
 * Takes the catalogue rows of missing files through their stages: returned rows are shown again,
 * vanished ones are held, and held ones that are due are purged. Each of these steps asks for
 * leave to write only when it has rows to write, and marks the pass as changed only after the
 * catalogue call succeeded. The ids noted while holding and purging feed the search for emptied
 * folders, which therefore has to run after both.
 */
#include <chrono>
#include <set>

#include "medialib/scan/gone_files.h"
#include "medialib/scan/media_library_scanner.h"
#include "medialib/scan/scanner_pass.h"
#include "medialib/scan/unreadable_entries.h"
#include "util/dirpath.h"
#include "util/utf8.h"

namespace medialib::scan {

using media::domain::MediaItem;

util::Status MediaLibraryScanner::ShowReturnedRows(const util::Context& ctx, Pass& pass) {
  if (pass.returned.empty()) return util::Ok();
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  if (auto shown = catalogue_->ShowReturnedMediaItems(pass.returned); !shown) return shown;
  pass.changed = true;
  return util::Ok();
}

util::Status MediaLibraryScanner::HoldVanishedRows(const util::Context& ctx, Pass& pass) {
  std::vector<MediaItem> gone;
  // A row with `GoneAt` set is held already and is not held a second time.
  for (const MediaItem& row : pass.vanished) {
    // A row whose path holds a file (one it left that did not move) stays.
    if (row.GoneAt || pass.walked.contains(row.Path)) continue;
    gone.push_back(row);
  }
  if (gone.empty()) return util::Ok();
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  // Read before the catalogue call, so that it does not lie after the moment the rows are held.
  pass.held_at = std::chrono::system_clock::now();
  auto count = catalogue_->HoldGoneMediaItems(gone);
  if (!count) return util::Fail(count.error());
  pass.stats.Deleted = *count;
  pass.changed = true;
  for (const MediaItem& row : gone) pass.held.insert(row.ID);
  RecordRowsBehavior("hold", *count, gone);
  return util::Ok();
}

util::Status MediaLibraryScanner::PurgeHeldRows(const util::Context& ctx, Pass& pass) {
  auto due = catalogue_->ListHeldMediaItemsDue(library_.Path, gone_file_hold_);
  if (!due) return util::Fail(due.error());
  // What the walk could not see, or a file back at its path since, waits.
  std::erase_if(*due, [&](const MediaItem& row) {
    // The pass's own lists are asked first, so the path is looked at again only for rows they do
    // not rule out.
    return IsUnderAny(row.Path, pass.unmounted) || IsUnderAny(row.Path, pass.walk.UnreadableEntries) ||
           !VanishedMeanwhile(row.Path);
  });
  if (due->empty()) return util::Ok();
  if (auto writable = CheckCanWrite(ctx); !writable) return writable;
  auto purged = catalogue_->PurgeHeldMediaItems(*due, gone_file_hold_);
  if (!purged) return util::Fail(purged.error());
  if (*purged == 0) return util::Ok();
  pass.changed = true;
  for (const MediaItem& row : *due) pass.purged.insert(row.ID);
  RecordRowsBehavior("purge", static_cast<int64_t>(due->size()), *due);
  return util::Ok();
}

void MediaLibraryScanner::NoteEmptiedFolders(Pass& pass) const {
  if (pass.vanished.empty()) return;
  std::vector<std::string> folders = {library_.Path};
  for (const std::string& point : pass.reference_mounts) {
    // Mounts that are away are left out, since their files are out of sight rather than gone and
    // the folder would wrongly seem emptied.
    if (util::IsPathInDirectory(point, library_.Path) && !IsUnderAny(point, pass.unmounted)) folders.push_back(point);
  }
  pass.emptied = FindEmptiedFolders(folders, pass.rows, pass.held, pass.purged, pass.held_at, pass.walk.Files);
}

}  // namespace medialib::scan
