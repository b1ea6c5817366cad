/*
 * Removes rows for good. Most entry points collect rows, widen them and end in
 * hardDeleteExpandedMediaItemsIn, which locks, deletes states and rows, and then mends the folder
 * items and TV ancestors around them. The event follows the commit, so a failed transaction
 * announces nothing. DeleteAllMediaItems and DeleteOtherMediaItemsForDebug go straight to the
 * store instead and send a refresh event without items.
 */
#include "media/command/hard_delete.h"

#include "media/command/delete_expansion.h"
#include "media/command/delete_request.h"
#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/command/tv_ancestors.h"
#include "media/store/path_rule.h"
#include "media/store/write_locks.h"

namespace media::command {

using domain::MediaItem;

util::Status hardDeleteMediaItems(const MediaOperator& op, const std::vector<MediaItem>& items,
                                  const std::vector<std::string>& dir_paths) {
  if (items.empty()) return util::Ok();
  auto expanded = expandMediaItemsForDelete(*op.Store, op.UserID, items, true, false);
  if (!expanded) return util::Fail(expanded.error());
  return hardDeleteExpandedMediaItems(op, *expanded, dir_paths);
}

util::Status hardDeleteExpandedMediaItems(const MediaOperator& op, const std::vector<MediaItem>& items,
                                          const std::vector<std::string>& dir_paths) {
  if (items.empty()) return util::Ok();
  auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
    return hardDeleteExpandedMediaItemsIn(tx, op.UserID, items, dir_paths);
  });
  if (!status) return status;
  op.EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), items);
  return util::Ok();
}

// A caller with a transaction of its own, as PurgeHeldMediaItems has, joins here and publishes the
// event itself after its commit.
util::Status hardDeleteExpandedMediaItemsIn(store::Store& tx, const std::string& user_id,
                                            const std::vector<MediaItem>& items,
                                            const std::vector<std::string>& dir_paths) {
  std::vector<uint64_t> ids = MediaItemIDs(items);
  // Without items the folders in dir_paths are not reconciled either.
  if (ids.empty()) return util::Ok();
  // Every lock is gathered first and taken in one step before a row changes, because the cleanup
  // below also touches seasons, series and folder items outside `items`.
  store::WriteLocks locks;
  locks.TVKeysOf(items);
  for (const auto& item : items) lockFoldersOfVideo(locks, item);
  for (const auto& dir : dir_paths) locks.FolderAndAbove(dir);
  if (auto locked = locks.Take(tx, user_id); !locked) return util::Fail(locked.error());
  // The ids go to the store in chunks, which bounds the list in each call; an error from either
  // pass is returned before any cleanup starts.
  auto states = forEachIDChunk(
      ids, [&](const std::vector<uint64_t>& chunk) { return tx.DeleteMediaStatesByMediaIDs(user_id, chunk); });
  if (!states) return states;
  auto rows =
      forEachIDChunk(ids, [&](const std::vector<uint64_t>& chunk) { return tx.DeleteMediaByIDs(user_id, chunk); });
  if (!rows) return rows;
  // Starts only when all rows are gone, so that no item of this batch still counts as a sibling.
  // With two of a folder's three videos deleted, the first pass already sees one child and
  // dissolves the folder item, and the second finds no item and does nothing.
  for (const auto& item : items) {
    if (item.ItemType == domain::kMediaItemTypeVideo) {
      if (auto reconciled = reconcileDirectoryForDeletedItem(tx, item); !reconciled) return reconciled;
    }
    if (auto cleaned = deleteEpisodeAncestorsIfNeededWithStore(tx, user_id, item, ids); !cleaned) return cleaned;
  }
  // A folder named here may have lost its item in the loop above; reconciling it again then finds
  // none and returns.
  for (const auto& dir : dir_paths) {
    if (auto reconciled = reconcileDirectoryPath(tx, user_id, dir); !reconciled) return reconciled;
  }
  return util::Ok();
}

// Widens the items here rather than through hardDeleteMediaItems, which returns no count. The
// result includes the descendants added, so one series can count for many rows.
util::Result<int64_t> MediaOperator::HardDeleteMissingMediaItems(const std::vector<MediaItem>& items) const {
  if (items.empty()) return 0;
  auto expanded = expandMediaItemsForDelete(*Store, UserID, items, true, false);
  if (!expanded) return util::Fail(expanded.error());
  if (auto status = hardDeleteExpandedMediaItems(*this, *expanded, {}); !status) return util::Fail(status.error());
  return static_cast<int64_t>(expanded->size());
}

util::Status MediaOperator::DeleteMediaItems(const std::vector<MediaItem>& items) const {
  return hardDeleteMediaItems(*this, items, {});
}

util::Status MediaOperator::DeleteMediaByIDs(const std::vector<uint64_t>& ids) const {
  if (ids.empty()) return util::Ok();
  // Rows are needed, not just ids, because the folder locks and cleanup go by each row's type and
  // path.
  auto rows = Store->ListMediaByIDs(UserID, ids, false);
  if (!rows) return util::Fail(rows.error());
  return DeleteMediaItems(*rows);
}

util::Status MediaOperator::DeleteMediaByLibraryPath(const std::string& library_path) const {
  auto rows = Store->GetMediaItemsByLibraryPath(UserID, library_path, true);
  if (!rows) return util::Fail(rows.error());
  return DeleteMediaItems(*rows);
}

util::Result<int64_t> MediaOperator::DeleteMediaOutsideLibraryPaths(
    const std::vector<std::string>& library_paths) const {
  auto rows = Store->GetMediaItemsOutsideLibraryPaths(UserID, library_paths, false);
  if (!rows) return util::Fail(rows.error());
  std::vector<MediaItem> outside;
  for (auto& row : *rows) {
    // The store's answer is only a preselection: each row must also pass this rule on its type and
    // path before it is deleted. The count returned is of these rows, without descendants added
    // later.
    if (store::IsMediaItemOutsideLibraryPaths(row.ItemType, row.Path, library_paths)) outside.push_back(std::move(row));
  }
  if (auto status = DeleteMediaItems(outside); !status) return util::Fail(status.error());
  return static_cast<int64_t>(outside.size());
}

util::Status MediaOperator::DeleteAllMediaItems() const {
  if (auto status = Store->DeleteAllMediaItems(UserID); !status) return status;
  // The empty list names no rows, so listeners learn only that the library changed.
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {});
  return util::Ok();
}

util::Result<int64_t> MediaOperator::DeleteOtherMediaItemsForDebug() const {
  auto rows = Store->ListOtherMediaItems(UserID);
  if (!rows) return util::Fail(rows.error());
  if (rows->empty()) return 0;
  // These rows are deleted exactly as listed, without widening and without folder or TV cleanup.
  std::vector<uint64_t> ids = MediaItemIDs(*rows);
  if (auto status = Store->DeleteMediaStatesByMediaIDs(UserID, ids); !status) return util::Fail(status.error());
  if (auto status = Store->DeleteMediaByIDs(UserID, ids); !status) return util::Fail(status.error());
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {});
  return static_cast<int64_t>(rows->size());
}

}  // namespace media::command
