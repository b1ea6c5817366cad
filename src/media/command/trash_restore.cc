#include <set>
#include <string>

#include "media/command/delete_expansion.h"
#include "media/command/delete_request.h"
#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/store/write_locks.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace trash_restore_cc {

bool IsVideo(const MediaItem& item) { return item.ItemType == domain::kMediaItemTypeVideo; }

// Takes, in the one lock order, the keys of the series and seasons of the
// rows, and of the files of the trashed rows, so that no other writer
// gives one of those files, series or seasons a live row until the commit,
// and the folders of the plain videos.
util::Status LockRestoredKeys(store::Store& tx, const std::string& user_id, const std::vector<MediaItem>& items) {
  store::WriteLocks locks;
  locks.TVKeysOf(items);
  for (const auto& item : items) {
    if (item.DeletedAt && domain::IsFileBackedItemType(item.ItemType)) locks.FilePath(item.Path);
    lockFoldersOfVideo(locks, item);
  }
  auto locked = locks.Take(tx, user_id);
  return locked ? util::Ok() : util::Fail(locked.error());
}

// Trashes the widened items in one transaction and dissolves the folder
// items they leave; one "delete" event after the commit.
util::Result<int64_t> SoftDeleteMediaItems(const MediaOperator& op, const std::vector<MediaItem>& items,
                                           const std::vector<std::string>& dir_paths) {
  store::Store& st = *op.Store;
  auto expanded = expandMediaItemsForDelete(st, op.UserID, items, false, true);
  if (!expanded) return util::Fail(expanded.error());
  auto targets = expandSoftDeleteAncestors(st, op.UserID, *expanded);
  if (!targets) return util::Fail(targets.error());
  if (targets->empty()) return 0;
  auto status = st.WithTx([&](store::Store& tx) -> util::Status {
    store::WriteLocks locks;
    locks.TVKeysOf(*targets);
    for (const auto& item : *targets) lockFoldersOfVideo(locks, item);
    for (const auto& dir : dir_paths) locks.FolderAndAbove(dir);
    if (auto locked = locks.Take(tx, op.UserID); !locked) return util::Fail(locked.error());
    auto trashed = forEachIDChunk(MediaItemIDs(*targets), [&](const std::vector<uint64_t>& chunk) {
      return tx.SoftDeleteMediaByIDs(op.UserID, chunk);
    });
    if (!trashed) return trashed;
    // A series or season kept out of the trash for a held child is held.
    if (auto held = tx.HoldTVAncestorsLeftUnshown(op.UserID, MediaItemIDs(*targets)); !held) return held;
    for (const auto& item : *targets) {
      if (!IsVideo(item)) continue;
      if (auto reconciled = reconcileDirectoryForDeletedItem(tx, item); !reconciled) return reconciled;
    }
    for (const auto& dir : dir_paths) {
      if (auto reconciled = reconcileDirectoryPath(tx, op.UserID, dir); !reconciled) return reconciled;
    }
    return util::Ok();
  });
  if (!status) return util::Fail(status.error());
  op.EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), *targets);
  return static_cast<int64_t>(targets->size());
}

}  // namespace trash_restore_cc
}  // namespace

util::Result<int64_t> MediaOperator::SoftDeleteMediaByIDs(const std::vector<uint64_t>& ids) const {
  auto normalized = NormalizeMediaIDs(ids);
  if (!normalized) return util::Fail(normalized.error());
  auto rows = listMediaByIDsInBatches(*Store, UserID, *normalized, false);
  if (!rows) return util::Fail(rows.error());
  std::vector<MediaItem> items;
  std::vector<std::string> dirs;
  for (auto& row : *rows) {
    if (row.ItemType == domain::kMediaItemTypeDirectory) {
      dirs.push_back(row.Path);
    } else {
      items.push_back(std::move(row));
    }
  }
  if (!dirs.empty()) {
    auto normalized_dirs = NormalizeDirectoryPaths(dirs);
    if (!normalized_dirs) return util::Fail(normalized_dirs.error());
    dirs = std::move(*normalized_dirs);
    auto below = listFileBackedMediaByPathsInBatches(*Store, UserID, dirs, false);
    if (!below) return util::Fail(below.error());
    items.insert(items.end(), below->begin(), below->end());
  }
  return trash_restore_cc::SoftDeleteMediaItems(*this, items, dirs);
}

util::Result<int64_t> MediaOperator::SoftDeleteMediaByPaths(const std::vector<std::string>& paths) const {
  auto dirs = NormalizeDirectoryPaths(paths);
  if (!dirs) return util::Fail(dirs.error());
  auto items = listFileBackedMediaByPathsInBatches(*Store, UserID, *dirs, false);
  if (!items) return util::Fail(items.error());
  return trash_restore_cc::SoftDeleteMediaItems(*this, *items, *dirs);
}

util::Result<int64_t> MediaOperator::RestoreMediaByIDs(const std::vector<uint64_t>& ids) const {
  auto normalized = NormalizeMediaIDs(ids);
  if (!normalized) return util::Fail(normalized.error());
  auto rows = listMediaByIDsInBatches(*Store, UserID, *normalized, true);
  if (!rows) return util::Fail(rows.error());
  auto targets = expandMediaItemsForRestore(*Store, UserID, *rows);
  if (!targets) return util::Fail(targets.error());
  if (targets->empty()) return 0;
  const int64_t count = static_cast<int64_t>(targets->size());
  std::vector<MediaItem> restored;
  auto status = Store->WithTx([&](store::Store& tx) -> util::Status {
    if (auto locked = trash_restore_cc::LockRestoredKeys(tx, UserID, *targets); !locked) return locked;
    // A trashed row whose file, or series or season, has a live row by now
    // is folded into that row instead; a chunk restored goes before the
    // next is looked at.
    std::set<uint64_t> folded;
    auto done = forEachIDChunk(MediaItemIDs(*targets), [&](const std::vector<uint64_t>& chunk) -> util::Status {
      for (auto fold : {&store::Store::FoldTrashedFileCopies, &store::Store::FoldTrashedTVAncestors}) {
        auto folded_now = (tx.*fold)(UserID, chunk);
        if (!folded_now) return util::Fail(folded_now.error());
        folded.merge(*folded_now);
      }
      std::vector<uint64_t> rest;
      for (uint64_t id : chunk) {
        if (!folded.contains(id)) rest.push_back(id);
      }
      return tx.RestoreMediaByIDs(UserID, rest);
    });
    if (!done) return done;
    restored.clear();
    for (const auto& item : *targets) {
      if (!folded.contains(item.ID)) restored.push_back(item);
    }
    std::set<std::string> dirs;
    for (auto& item : restored) {
      item.DeletedAt.reset();
      if (!trash_restore_cc::IsVideo(item)) continue;
      dirs.insert(normalizeMediaDirectoryPath(item.Path));
      if (auto reset = tx.UpdateMediaParentID(UserID, item.ID, 0); !reset) return reset;
      item.ParentID = 0;
      if (auto attached = attachVideoToDirectory(tx, item); !attached) return attached;
    }
    for (const auto& dir : dirs) {
      if (auto reconciled = reconcileDirectoryPath(tx, UserID, dir); !reconciled) return reconciled;
    }
    // A restored row that is shown shows the series, season or folder item
    // held above it.
    std::vector<uint64_t> shown;
    for (const auto& item : restored) {
      if (!item.GoneAt) shown.push_back(item.ID);
    }
    return tx.ShowReturnedMediaFiles(UserID, shown);
  });
  if (!status) return util::Fail(status.error());
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), restored);
  return count;
}

}  // namespace media::command
