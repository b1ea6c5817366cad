#include <algorithm>
#include <set>

#include "media/command/delete_expansion.h"
#include "media/command/delete_request.h"
#include "media/command/hard_delete.h"
#include "media/command/media_file_removal.h"
#include "media/command/operator.h"

namespace media::command {
namespace {
namespace permanent_delete_cc {

using domain::MediaItem;

constexpr int kTrashPageSize = 200;

// Removes the files of the widened items, then their rows. The first file
// that cannot be removed ends the call before any row is deleted.
util::Result<int64_t> PermanentDeleteExpandedMediaItems(const MediaOperator& op, const std::vector<MediaItem>& items,
                                                        const std::vector<std::string>& dir_paths) {
  auto expanded = expandMediaItemsForDelete(*op.Store, op.UserID, items, true, true);
  if (!expanded) return util::Fail(expanded.error());
  if (expanded->empty()) return 0;
  for (const auto& item : *expanded) {
    if (!IsFileBackedDeleteItem(item)) continue;
    if (auto removed = DeleteUserMediaFile(op.UserID, item.Path); !removed) return util::Fail(removed.error());
  }
  if (auto status = hardDeleteMediaItems(op, *expanded, dir_paths); !status) return util::Fail(status.error());
  return static_cast<int64_t>(expanded->size());
}

// Folder items stand for the files below their folders, trashed ones too.
util::Result<int64_t> PermanentDeleteMediaTargets(const MediaOperator& op, const std::vector<MediaItem>& items) {
  std::vector<MediaItem> targets;
  std::vector<std::string> dirs;
  for (const auto& item : items) {
    if (item.ItemType == domain::kMediaItemTypeDirectory) {
      dirs.push_back(item.Path);
    } else {
      targets.push_back(item);
    }
  }
  if (!dirs.empty()) {
    auto below = listFileBackedMediaByPathsInBatches(*op.Store, op.UserID, dirs, true);
    if (!below) return util::Fail(below.error());
    targets.insert(targets.end(), below->begin(), below->end());
  }
  return PermanentDeleteExpandedMediaItems(op, targets, dirs);
}

}  // namespace permanent_delete_cc
}  // namespace

util::Result<int64_t> MediaOperator::PermanentDeleteMediaByIDs(const std::vector<uint64_t>& ids) const {
  auto normalized = NormalizeMediaIDs(ids);
  if (!normalized) return util::Fail(normalized.error());
  auto rows = listMediaByIDsInBatches(*Store, UserID, *normalized, true);
  if (!rows) return util::Fail(rows.error());
  return permanent_delete_cc::PermanentDeleteMediaTargets(*this, *rows);
}

util::Result<int64_t> MediaOperator::PermanentDeleteMediaByPaths(const std::vector<std::string>& paths) const {
  auto dirs = NormalizeDirectoryPaths(paths);
  if (!dirs) return util::Fail(dirs.error());
  auto items = listFileBackedMediaByPathsInBatches(*Store, UserID, *dirs, true);
  if (!items) return util::Fail(items.error());
  return permanent_delete_cc::PermanentDeleteExpandedMediaItems(*this, *items, *dirs);
}

BatchedCount MediaOperator::ClearTrashMedia() const {
  BatchedCount done;
  std::set<uint64_t> previous_page;
  while (true) {
    auto page = Store->ListDeletedMediaBatch(UserID, {}, permanent_delete_cc::kTrashPageSize);
    if (!page) {
      done.Status = util::Fail(page.error());
      return done;
    }
    if (page->empty()) return done;
    // A page that comes back whole was not removed: stop instead of reading it for ever.
    std::vector<uint64_t> ids = MediaItemIDs(*page);
    if (std::ranges::all_of(ids, [&](uint64_t id) { return previous_page.contains(id); })) {
      done.Status = util::Fail("clear trash made no progress: trashed items were not removed");
      return done;
    }
    previous_page = std::set<uint64_t>(ids.begin(), ids.end());
    auto deleted = permanent_delete_cc::PermanentDeleteMediaTargets(*this, *page);
    if (!deleted) {
      done.Status = util::Fail(deleted.error());
      return done;
    }
    done.Count += *deleted;
  }
}

}  // namespace media::command
