/*
 * Moves a file's row to a new path in one transaction and keeps the folder items of both places in
 * step. MoveMediaFile takes the locks, reads the row again under them and publishes after the
 * commit. MoveLockedRow does the writing and expects those locks to be held already.
 */
#include "media/command/file_moves.h"
#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/event/media_item_change.h"
#include "media/store/errors.h"

namespace media::command {

store::WriteLocks FileMoveLocks(const domain::MediaItem& row, const std::string& path) {
  store::WriteLocks locks;
  locks.FilePath(path).Row(row.ID).FoldersAbove(row.Path).FoldersAbove(path);
  return locks;
}

util::Result<bool> MoveLockedRow(store::Store& tx, domain::MediaItem& item, const std::string& from,
                                 const std::string& path, int64_t device, int64_t inode) {
  // A row found here means the new path is taken. Only the not-found error lets the move go on;
  // another error fails it.
  auto taken = tx.GetFileBackedMediaByPath(item.UserID, path, true);
  if (taken) return false;
  if (!taken.error().Is(store::kErrRecordNotFound)) return util::Fail(taken.error());
  // The old folder is worked out from this copy's path, which `item` loses on the next line.
  const domain::MediaItem before = item;
  item.Path = path;
  item.FileDevice = device;
  item.FileInode = inode;
  // A plain video that changes folders changes folder items.
  const bool refiled = item.ItemType == domain::kMediaItemTypeVideo &&
                       normalizeMediaDirectoryPath(from) != normalizeMediaDirectoryPath(path);
  // attachVideoToDirectory leaves ParentID alone when the new folder needs no item, so the old
  // link has to be gone by then.
  if (refiled) item.ParentID = 0;
  auto written = tx.MoveMediaFilePath(item, from);
  // Moving /a/x.mkv to /a/y.mkv ends here, because the folder stays /a.
  if (!written || !*written || !refiled) return written;
  if (auto left = reconcileDirectoryForDeletedItem(tx, before); !left) return util::Fail(left.error());
  // A trashed video is not linked to the new folder's item; attaching expects a shown row.
  if (item.DeletedAt) return true;
  if (auto joined = attachVideoToDirectory(tx, item); !joined) return util::Fail(joined.error());
  return true;
}

util::Result<std::optional<domain::MediaItem>> MediaOperator::MoveMediaFile(const domain::MediaItem& row,
                                                                            const std::string& path, int64_t device,
                                                                            int64_t inode) const {
  domain::MediaItem item;
  bool moved = false;
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    // Set again on entry, so that a repeated run of this body would not keep an earlier answer.
    moved = false;
    auto locked = FileMoveLocks(row, path).Take(tx, UserID);
    if (!locked) return util::Fail(locked.error());
    // The row as it is now, so that a trash, restore, match or unmatch
    // meanwhile stands; a row gone meanwhile moves nowhere.
    auto current = locked->find(row.ID);
    if (current == locked->end()) return util::Ok();
    item = current->second;
    // The path expected is the one the caller read, not the locked row's, so a row another writer
    // has moved meanwhile is left where it is.
    auto written = MoveLockedRow(tx, item, row.Path, path, device, inode);
    if (!written) return util::Fail(written.error());
    moved = *written;
    return util::Ok();
  });
  if (!status) return util::Fail(status.error());
  if (!moved) return std::nullopt;
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {item});
  return item;
}

}  // namespace media::command
