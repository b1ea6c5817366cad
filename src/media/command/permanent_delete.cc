/*
 * Deletes media for good, files first and rows after. The entry points for ids, paths and the
 * trash resolve their input to rows, which all end in PermanentDeleteExpandedMediaItems. A removed
 * file cannot be rolled back, so no row of a call goes until its files have been dealt with, and a
 * failure leaves the rows in place. The result therefore carries its status next to the count and
 * the file lists, so that partial work is still reported.
 */
#include <algorithm>
#include <set>

#include "logging/behaviorlog/recorder.h"
#include "logging/eventlog.h"
#include "media/command/delete_expansion.h"
#include "media/command/delete_request.h"
#include "media/command/hard_delete.h"
#include "media/command/media_file_removal.h"
#include "media/command/operator.h"
#include "media/domain/logger.h"
#include "util/dirpath.h"
#include "util/json.h"
#include "util/utf8.h"

namespace media::command {
namespace {
namespace permanent_delete_cc {

using domain::MediaItem;

// Bounds the trashed rows read per round. If no page draws in further trashed rows, 450 of them
// take pages of 200, 200 and 50, then an empty read that ends the loop.
constexpr int kTrashPageSize = 200;

// A path is raw bytes and need not be valid UTF-8, so the log gets a sanitized copy, which can
// differ from the name on disk. The lists in PermanentDeletion keep the raw path.
std::vector<std::string> FileLines(const std::vector<std::string>& paths) {
  std::vector<std::string> lines;
  for (const std::string& path : paths) lines.push_back("文件: " + util::SanitizeUtf8(path));
  return lines;
}

// Names each file the delete removed from the disk, and each it left, in
// the user's log and in the behaviour log.
void RecordFiles(const MediaOperator& op, const PermanentDeletion& done) {
  // A call that neither removed nor kept a file writes no log entry and no event.
  if (done.RemovedFiles.empty() && done.KeptFiles.empty()) return;
  const logging::Entry logger = domain::GetLogger(op.UserID);
  if (!done.RemovedFiles.empty()) logging::eventlog::Warn(logger, "媒体文件已删除", FileLines(done.RemovedFiles));
  if (!done.KeptFiles.empty()) {
    logging::eventlog::Warn(logger, "媒体文件不是条目的文件，已保留", FileLines(done.KeptFiles));
  }
  auto sanitized = [](const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& path : paths) out.push_back(util::SanitizeUtf8(path));
    return util::JsonArray(out);
  };
  logging::behaviorlog::Event event;
  event.Module = "media";
  event.ActorID = op.UserID;
  event.Source = "user";
  event.Action = "delete";
  event.Resource = "file";
  // Counts removed files only: with 3 removed and 2 kept it is 3, and the other two appear under
  // keptPaths alone. A call that only kept files still records an event, with a count of 0.
  event.Count = static_cast<int64_t>(done.RemovedFiles.size());
  event.Attributes = {{"paths", sanitized(done.RemovedFiles)}};
  if (!done.KeptFiles.empty()) event.Attributes["keptPaths"] = sanitized(done.KeptFiles);
  logging::behaviorlog::Record(logger, std::move(event));
}

// Removes the files of the widened items that are the items' own, then
// the rows. The first file that cannot be examined or removed ends the
// call before any row is deleted.
PermanentDeletion PermanentDeleteExpandedMediaItems(const MediaOperator& op, const std::vector<MediaItem>& items,
                                                    const std::vector<std::string>& dir_paths) {
  PermanentDeletion done;
  // Widening comes before any file is touched, so the rows it draws in pass the same file checks
  // as those asked for.
  auto expanded = expandMediaItemsForDelete(*op.Store, op.UserID, items, true, true);
  if (!expanded) {
    done.Status = util::Fail(expanded.error());
    return done;
  }
  // Below a point where another disk is mounted no file is the rows'.
  std::vector<std::string> other_disks;
  // The lookup is made only when some row has a file. If it fails, the call ends before the first
  // removal, because files on another disk could not be told apart.
  if (op.Disks && std::ranges::any_of(*expanded, IsFileBackedDeleteItem)) {
    auto points = op.Disks->OtherDiskPoints(op.UserID);
    if (!points) {
      done.Status = util::Fail(points.error());
      return done;
    }
    other_disks = std::move(*points);
  }
  for (const auto& item : *expanded) {
    if (!IsFileBackedDeleteItem(item)) continue;
    if (std::ranges::any_of(other_disks,
                            [&](const std::string& point) { return util::IsPathInDirectory(item.Path, point); })) {
      // Only the file is spared. With a mount point /home/a/usb, the file /home/a/usb/x.mkv stays
      // on disk, but its item remains in the widened set and its row is deleted below.
      done.KeptFiles.push_back(item.Path);
      continue;
    }
    auto removed = DeleteUserMediaFile(op.UserID, item);
    if (!removed) {
      done.Status = util::Fail(removed.error());
      // Leaves the loop rather than the function, so that the files already removed are still
      // recorded.
      break;
    }
    if (*removed == FileRemoval::kRemoved) done.RemovedFiles.push_back(item.Path);
    if (*removed == FileRemoval::kNotTheRows) done.KeptFiles.push_back(item.Path);
  }
  // Must stay ahead of the status check and the row deletion: the files are gone whether or not
  // those succeed.
  RecordFiles(op, done);
  // If the third of five files fails, up to two files are gone, all five rows stay and Count is 0.
  if (!done.Status || expanded->empty()) return done;
  if (auto status = hardDeleteMediaItems(op, *expanded, dir_paths); !status) {
    done.Status = util::Fail(status.error());
    return done;
  }
  // Counts rows, not files, so it also includes widened items that have no file and items whose
  // file was kept.
  done.Count = static_cast<int64_t>(expanded->size());
  return done;
}

// Folder items stand for the files below their folders, trashed ones too.
PermanentDeletion PermanentDeleteMediaTargets(const MediaOperator& op, const std::vector<MediaItem>& items) {
  std::vector<MediaItem> targets;
  std::vector<std::string> dirs;
  for (const auto& item : items) {
    // A folder item is not a target itself. Its path is used to find the rows below it and is then
    // passed on to the row deletion.
    if (item.ItemType == domain::kMediaItemTypeDirectory) {
      dirs.push_back(item.Path);
    } else {
      targets.push_back(item);
    }
  }
  if (!dirs.empty()) {
    auto below = listFileBackedMediaByPathsInBatches(*op.Store, op.UserID, dirs, true);
    if (!below) return {.Status = util::Fail(below.error())};
    targets.insert(targets.end(), below->begin(), below->end());
  }
  return PermanentDeleteExpandedMediaItems(op, targets, dirs);
}

}  // namespace permanent_delete_cc
}  // namespace

PermanentDeletion MediaOperator::PermanentDeleteMediaByIDs(const std::vector<uint64_t>& ids) const {
  auto normalized = NormalizeMediaIDs(ids);
  if (!normalized) return {.Status = util::Fail(normalized.error())};
  auto rows = listMediaByIDsInBatches(*Store, UserID, *normalized, true);
  if (!rows) return {.Status = util::Fail(rows.error())};
  return permanent_delete_cc::PermanentDeleteMediaTargets(*this, *rows);
}

// Goes straight to the shared delete step, since the listing already yields file-backed rows and
// there are no folder items to split off.
PermanentDeletion MediaOperator::PermanentDeleteMediaByPaths(const std::vector<std::string>& paths) const {
  auto dirs = NormalizeDirectoryPaths(paths);
  if (!dirs) return {.Status = util::Fail(dirs.error())};
  auto items = listFileBackedMediaByPathsInBatches(*Store, UserID, *dirs, true);
  if (!items) return {.Status = util::Fail(items.error())};
  return permanent_delete_cc::PermanentDeleteExpandedMediaItems(*this, *items, *dirs);
}

PermanentDeletion MediaOperator::ClearTrashMedia() const {
  PermanentDeletion done;
  std::set<uint64_t> previous_page;
  while (true) {
    // Each round asks with the same arguments and relies on the previous round's rows having left
    // the trash, so no position is carried over.
    auto page = Store->ListDeletedMediaBatch(UserID, {}, permanent_delete_cc::kTrashPageSize);
    if (!page) {
      done.Status = util::Fail(page.error());
      return done;
    }
    if (page->empty()) return done;
    // A page that comes back whole was not removed: stop instead of reading it for ever.
    std::vector<uint64_t> ids = MediaItemIDs(*page);
    // One new id is enough to go on: after a page of 1 and 2, a page of 2 and 3 continues, while a
    // page of only 2 stops. The first round cannot stop here, as previous_page is empty and the
    // page is not.
    if (std::ranges::all_of(ids, [&](uint64_t id) { return previous_page.contains(id); })) {
      done.Status = util::Fail("clear trash made no progress: trashed items were not removed");
      return done;
    }
    previous_page = std::set<uint64_t>(ids.begin(), ids.end());
    PermanentDeletion deleted = permanent_delete_cc::PermanentDeleteMediaTargets(*this, *page);
    // Totals are merged before the status is checked. If the second page fails while removing
    // files, the result still has the first page's count and names the files the second page had
    // removed.
    done.Count += deleted.Count;
    done.RemovedFiles.insert(done.RemovedFiles.end(), deleted.RemovedFiles.begin(), deleted.RemovedFiles.end());
    done.KeptFiles.insert(done.KeptFiles.end(), deleted.KeptFiles.begin(), deleted.KeptFiles.end());
    if (!deleted.Status) {
      done.Status = deleted.Status;
      return done;
    }
  }
}

}  // namespace media::command
