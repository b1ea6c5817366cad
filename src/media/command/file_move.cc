#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/event/media_item_change.h"
#include "media/store/errors.h"
#include "media/store/write_locks.h"

namespace media::command {

util::Result<std::optional<domain::MediaItem>> MediaOperator::MoveMediaFile(const domain::MediaItem& row,
                                                                            const std::string& path, int64_t device,
                                                                            int64_t inode) const {
  domain::MediaItem item;
  bool moved = false;
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    moved = false;
    store::WriteLocks locks;
    locks.FilePath(path).Row(row.ID);
    lockFoldersOfVideo(locks, row);
    if (row.ItemType == domain::kMediaItemTypeVideo) locks.FoldersAbove(path);
    auto locked = locks.Take(tx, UserID);
    if (!locked) return util::Fail(locked.error());
    // The row as it is now, so that a trash or restore meanwhile stands; a
    // row gone meanwhile moves nowhere.
    auto current = locked->find(row.ID);
    if (current == locked->end()) return util::Ok();
    item = current->second;
    item.Path = path;
    item.FileDevice = device;
    item.FileInode = inode;
    auto taken = tx.GetFileBackedMediaByPath(UserID, path, true);
    if (taken) return util::Ok();
    if (!taken.error().Is(store::kErrRecordNotFound)) return util::Fail(taken.error());
    // A plain video that changes folders changes folder items.
    const bool video = row.ItemType == domain::kMediaItemTypeVideo;
    const bool refiled = video && normalizeMediaDirectoryPath(row.Path) != normalizeMediaDirectoryPath(path);
    if (refiled) item.ParentID = 0;
    auto written = tx.MoveMediaFilePath(item, row.Path);
    if (!written) return util::Fail(written.error());
    moved = *written;
    if (!moved || !refiled) return util::Ok();
    if (auto left = reconcileDirectoryForDeletedItem(tx, row); !left) return left;
    return item.DeletedAt ? util::Ok() : attachVideoToDirectory(tx, item);
  });
  if (!status) return util::Fail(status.error());
  if (!moved) return std::nullopt;
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {item});
  return item;
}

}  // namespace media::command
