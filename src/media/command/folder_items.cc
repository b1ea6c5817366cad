/*
 * Keeps the ParentID links between plain videos, folder items and their parent folders true after
 * a row comes or goes. Attaching a video finds or creates its folder's item and then places that
 * item under the parent folder. Reconciling starts from a folder that lost something, dissolves
 * its item when too few children remain and goes on to the folder above. Items are found by path,
 * so paths must pass through normalizeMediaDirectoryPath to match.
 */
#include "media/command/folder_items.h"

#include <algorithm>

#include "media/domain/media_item_type.h"
#include "util/dirpath.h"
#include "util/slashpath.h"

namespace media::command {
namespace {
namespace folder_items_cc {

bool isRootDirectory(std::string_view dir) { return dir == "/"; }

std::string directoryTitle(const std::string& dir) {
  // "/media/Trips" is titled "Trips"; a path without a usable last element is its own title.
  std::string base = util::BasePath(dir);
  return base == "/" || base == "." ? dir : base;
}

// Skips the write when the link is already right, and changes the copy in memory only after the
// store has taken the change.
util::Status setParentID(store::Store& tx, domain::MediaItem& item, uint64_t parent_id) {
  if (item.ParentID == parent_id) return util::Ok();
  if (auto updated = tx.UpdateMediaParentID(item.UserID, item.ID, parent_id); !updated) return updated;
  item.ParentID = parent_id;
  return util::Ok();
}

// A folder item held for files found gone is shown again once a shown row
// is linked to it, with the folder items above it.
util::Status showHeldFolder(store::Store& tx, domain::MediaItem& dir_item) {
  if (!dir_item.GoneAt) return util::Ok();
  if (auto shown = tx.ShowReturnedMediaFiles(dir_item.UserID, {dir_item.ID}); !shown) return shown;
  // attachDirectoryToParentDirectory may write this copy back through UpdateMedia, so it must not
  // carry the old mark.
  dir_item.GoneAt.reset();
  return util::Ok();
}

}  // namespace folder_items_cc
}  // namespace

// "/media/Trips/a.mkv" gives "/media/Trips", and that folder's own path gives "/media", which is
// how the steps below climb.
std::string normalizeMediaDirectoryPath(std::string_view path) {
  return util::NormalizeDirectoryPath(util::DirPath(path));
}

void lockFoldersOfVideo(store::WriteLocks& locks, const domain::MediaItem& item) {
  if (item.ItemType == domain::kMediaItemTypeVideo) locks.FoldersAbove(item.Path);
}

util::Status attachVideoToDirectory(store::Store& tx, domain::MediaItem& video) {
  const std::string dir = normalizeMediaDirectoryPath(video.Path);
  if (folder_items_cc::isRootDirectory(dir)) return util::Ok();
  // Locked before the lookup, so that two transactions cannot both find no item and each create
  // one.
  if (auto locked = tx.AcquireDirectoryPathLock(video.UserID, dir); !locked) return locked;
  auto existing =
      tx.FindMediaItemByTypeAndPath(video.UserID, domain::kMediaItemTypeDirectory, dir, store::RowsSeen::kShownOrHeld);
  if (!existing) return util::Fail(existing.error());
  if (existing->has_value()) {
    domain::MediaItem& dir_item = **existing;
    if (auto set = folder_items_cc::setParentID(tx, video, dir_item.ID); !set) return set;
    if (auto shown = folder_items_cc::showHeldFolder(tx, dir_item); !shown) return shown;
    return attachDirectoryToParentDirectory(tx, dir_item);
  }
  // The video is already stored and counts itself: alone in its folder it gets no item, while with
  // a second one both are linked below.
  auto videos = tx.ListVideoItemsByExactParentPath(video.UserID, dir);
  if (!videos) return util::Fail(videos.error());
  if (videos->size() <= 1) return util::Ok();
  auto dir_item = ensureDirectoryItem(tx, video.UserID, dir);
  if (!dir_item) return util::Fail(dir_item.error());
  for (auto& listed : *videos) {
    if (auto set = folder_items_cc::setParentID(tx, listed, dir_item->ID); !set) return set;
  }
  // The loop changed listed copies, so the caller's own video needs the id as well.
  video.ParentID = dir_item->ID;
  return attachDirectoryToParentDirectory(tx, *dir_item);
}

util::Result<domain::MediaItem> ensureDirectoryItem(store::Store& tx, const std::string& user_id,
                                                    const std::string& dir) {
  auto existing =
      tx.FindMediaItemByTypeAndPath(user_id, domain::kMediaItemTypeDirectory, dir, store::RowsSeen::kShownOrHeld);
  if (!existing) return util::Fail(existing.error());
  if (existing->has_value()) {
    if (auto shown = folder_items_cc::showHeldFolder(tx, **existing); !shown) return util::Fail(shown.error());
    return std::move(**existing);
  }
  domain::MediaItem item;
  item.UserID = user_id;
  item.Path = dir;
  item.ItemType = domain::kMediaItemTypeDirectory;
  item.Title = folder_items_cc::directoryTitle(dir);
  std::vector<domain::MediaItem> batch{std::move(item)};
  if (auto created = tx.CreateMediaBatch(batch); !created) return util::Fail(created.error());
  // The row is returned from the batch, since `item` was moved into it; callers link children by
  // the ID it holds.
  return std::move(batch.front());
}

util::Status attachDirectoryToParentDirectory(store::Store& tx, domain::MediaItem& dir_item) {
  const std::string parent = normalizeMediaDirectoryPath(dir_item.Path);
  if (!folder_items_cc::isRootDirectory(parent)) {
    if (auto locked = tx.AcquireDirectoryPathLock(dir_item.UserID, parent); !locked) return locked;
    auto loose = tx.CountTopLevelVideosByExactParentPath(dir_item.UserID, parent);
    if (!loose) return util::Fail(loose.error());
    // Only loose videos decide. With two of them in /a, the item of /a/b goes under the item of
    // /a; with one, it goes to the top level.
    if (*loose > 1) {
      auto children = tx.ListTopLevelDirectoryEligibleChildrenByPath(dir_item.UserID, parent);
      if (!children) return util::Fail(children.error());
      auto parent_item = ensureDirectoryItem(tx, dir_item.UserID, parent);
      if (!parent_item) return util::Fail(parent_item.error());
      for (auto& child : *children) {
        // The parent's own item must never become its own parent.
        if (child.ID == parent_item->ID) continue;
        if (auto set = folder_items_cc::setParentID(tx, child, parent_item->ID); !set) return set;
        // The listed child is another copy of dir_item, so the caller's copy is brought in line by
        // hand.
        if (child.ID == dir_item.ID) dir_item.ParentID = parent_item->ID;
      }
      return util::Ok();
    }
  }
  if (dir_item.ParentID == 0) return util::Ok();
  dir_item.ParentID = 0;
  return tx.UpdateMedia(dir_item);
}

util::Status reconcileDirectoryForDeletedItem(store::Store& tx, const domain::MediaItem& item) {
  if (item.ItemType == domain::kMediaItemTypeVideo) {
    return reconcileDirectoryPath(tx, item.UserID, normalizeMediaDirectoryPath(item.Path));
  }
  // For a row that is not a plain video the path itself is taken as the folder, not the folder
  // above it.
  return reconcileDirectoryPath(tx, item.UserID, item.Path);
}

// Climbs by calling itself with the parent folder and stops at the root, at a folder without a
// shown item, or at one that keeps its item. If /a/b held x and y and y was deleted, x goes to the
// top level, the item of /a/b is deleted and /a is looked at next.
util::Status reconcileDirectoryPath(store::Store& tx, const std::string& user_id, const std::string& dir) {
  if (dir.empty() || folder_items_cc::isRootDirectory(dir)) return util::Ok();
  if (auto locked = tx.AcquireDirectoryPathLock(user_id, dir); !locked) return locked;
  auto existing = tx.FindMediaItemByTypeAndPath(user_id, domain::kMediaItemTypeDirectory, dir, store::RowsSeen::kShown);
  if (!existing) return util::Fail(existing.error());
  if (!existing->has_value()) return util::Ok();
  domain::MediaItem& dir_item = **existing;
  auto children = tx.ListDirectChildren(user_id, dir_item.ID);
  if (!children) return util::Fail(children.error());
  if (children->size() > 1) {
    // Left with held children alone, it is held with them until one is back.
    if (std::ranges::all_of(*children, [](const domain::MediaItem& child) { return child.GoneAt.has_value(); })) {
      auto held = tx.HoldGoneMediaFiles(user_id, {{dir_item.ID, dir_item.Path}});
      return held ? util::Ok() : util::Fail(held.error());
    }
    // Enough children remain to keep the item, but its place under the parent folder is worked out
    // again.
    return attachDirectoryToParentDirectory(tx, dir_item);
  }
  // A held child goes to the top level too, and comes back there.
  for (auto& child : *children) {
    // Children are unlinked before the item is deleted, so that none is left pointing at its id.
    if (auto set = folder_items_cc::setParentID(tx, child, 0); !set) return set;
  }
  if (auto deleted = tx.DeleteMediaByIDs(user_id, {dir_item.ID}); !deleted) return deleted;
  // The deleted item may itself have been a child, which can leave the parent folder's item with
  // too few.
  return reconcileDirectoryPath(tx, user_id, normalizeMediaDirectoryPath(dir));
}

}  // namespace media::command
