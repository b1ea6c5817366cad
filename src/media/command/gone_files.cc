#include <set>
#include <utility>

#include "media/command/delete_expansion.h"
#include "media/command/delete_request.h"
#include "media/command/folder_items.h"
#include "media/command/hard_delete.h"
#include "media/command/operator.h"
#include "media/event/media_item_change.h"
#include "media/store/write_locks.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace gone_files_cc {

// What a hold, a show or a purge of files changes: their series and
// seasons, and the folder items of their folders, whose shown children the
// step counts under the folders' locks, so that a sibling restored or added
// meanwhile is counted.
store::WriteLocks GoneFileLocks(const std::vector<MediaItem>& items) {
  store::WriteLocks locks;
  locks.TVKeysOf(items);
  for (const auto& item : items) lockFoldersOfVideo(locks, item);
  return locks;
}

}  // namespace gone_files_cc
}  // namespace

util::Result<int64_t> MediaOperator::HoldGoneMediaItems(const std::vector<MediaItem>& items) const {
  std::vector<std::pair<uint64_t, std::string>> rows;
  for (const MediaItem& item : items) rows.emplace_back(item.ID, item.Path);
  if (rows.empty()) return 0;
  std::vector<uint64_t> held;
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    if (auto locked = gone_files_cc::GoneFileLocks(items).Take(tx, UserID); !locked) return util::Fail(locked.error());
    auto ids = tx.HoldGoneMediaFiles(UserID, rows);
    if (!ids) return util::Fail(ids.error());
    held = std::move(*ids);
    return util::Ok();
  });
  if (!status) return util::Fail(status.error());
  std::set<uint64_t> held_ids(held.begin(), held.end());
  std::vector<MediaItem> gone;
  for (const MediaItem& item : items) {
    if (held_ids.contains(item.ID)) gone.push_back(item);
  }
  if (!gone.empty()) EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), gone);
  return static_cast<int64_t>(gone.size());
}

util::Status MediaOperator::ShowReturnedMediaItems(const std::vector<MediaItem>& items) const {
  if (items.empty()) return util::Ok();
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    if (auto locked = gone_files_cc::GoneFileLocks(items).Take(tx, UserID); !locked) return util::Fail(locked.error());
    return tx.ShowReturnedMediaFiles(UserID, MediaItemIDs(items));
  });
  if (!status) return status;
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), items);
  return util::Ok();
}

util::Result<int64_t> MediaOperator::PurgeHeldMediaItems(const std::vector<MediaItem>& items,
                                                         std::chrono::seconds hold) const {
  if (items.empty()) return 0;
  std::vector<MediaItem> deleted;
  // The rows are locked before they are read again, so that a row another
  // pass shows or moves meanwhile is no longer due; the folders whose items
  // the removal of a plain video changes go before them.
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    if (auto locked = gone_files_cc::GoneFileLocks(items).Take(tx, UserID); !locked) return util::Fail(locked.error());
    auto due = tx.LockHeldMediaFilesDue(UserID, MediaItemIDs(items), hold);
    if (!due) return util::Fail(due.error());
    auto expanded = expandMediaItemsForDelete(tx, UserID, *due, true, false);
    if (!expanded) return util::Fail(expanded.error());
    deleted = std::move(*expanded);
    if (auto removed = hardDeleteExpandedMediaItemsIn(tx, UserID, deleted, {}); !removed) return removed;
    return tx.DeleteEmptyHeldFolders(UserID);
  });
  if (!status) return util::Fail(status.error());
  if (!deleted.empty()) EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), deleted);
  return static_cast<int64_t>(deleted.size());
}

}  // namespace media::command
