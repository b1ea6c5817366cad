#include "media/command/file_moves.h"

#include "media/command/folder_items.h"
#include "media/command/match_changed.h"
#include "media/command/tv_ancestors.h"
#include "media/command/tv_canonical.h"
#include "media/domain/media_item_type.h"
#include "media/event/media_item_change.h"
#include "media/store/errors.h"
#include "media/store/write_locks.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace file_moves_cc {

// The moved row with the new build's match: its id, times, trash mark,
// place and file identity stay.
MediaItem Rematched(const MediaItem& moved, const MediaItem& rebuilt) {
  MediaItem item = rebuilt;
  item.ID = moved.ID;
  item.CreatedAt = moved.CreatedAt;
  item.UpdatedAt = moved.UpdatedAt;
  item.DeletedAt = moved.DeletedAt;
  item.UserID = moved.UserID;
  item.Path = moved.Path;
  item.ParentID = 0;
  item.FileDevice = moved.FileDevice;
  item.FileInode = moved.FileInode;
  item.ManualMatch = false;
  return item;
}

// Writes the new match over the row and mends the folder and TV rows
// around it, from what the row was (`old`) to what it is; an episode's
// series and season rows were fetched before the transaction.
util::Status WriteNewMatch(const MediaOperator& op, store::Store& tx, const MediaItem& old, MediaItem& item,
                           std::optional<EpisodeAncestors>& ancestors) {
  if (auto written = tx.UpdateMediaIncludingDeleted(item); !written) return written;
  if (old.ItemType == domain::kMediaItemTypeVideo) {
    if (auto left = reconcileDirectoryForDeletedItem(tx, old); !left) return left;
  }
  if (item.ItemType == domain::kMediaItemTypeVideo && !item.DeletedAt) {
    if (auto joined = attachVideoToDirectory(tx, item); !joined) return joined;
  }
  if (ancestors) {
    if (auto written = TVCanonicalRows(op.MetaProcessor, op.UserID).WriteForEpisode(tx, *ancestors); !written) {
      return written;
    }
  }
  return cleanupOldEpisodeAncestorsAfterRescrape(tx, op.UserID, old, item);
}

}  // namespace file_moves_cc
}  // namespace

util::Result<std::optional<MediaItem>> MoveMediaFileWithNewMatch(const MediaOperator& op, const util::Context& ctx,
                                                                 const MediaItem& row, const std::string& path,
                                                                 int64_t device, int64_t inode,
                                                                 const MediaItem& rebuilt) {
  // The series and season of a new episode match, fetched before any lock.
  std::optional<EpisodeAncestors> ancestors;
  if (rebuilt.ItemType == domain::kMediaItemTypeEpisode) {
    auto fetched = TVCanonicalRows(op.MetaProcessor, op.UserID).FetchForEpisode(ctx, rebuilt);
    if (!fetched) return util::Fail(fetched.error());
    ancestors = std::move(*fetched);
  }
  MediaItem item;
  bool moved = false;
  auto status = op.Store->WithTx([&](store::Store& tx) -> util::Status {
    moved = false;
    store::WriteLocks locks = FileMoveLocks(row, path);
    locks.TVKeysOf(row).TVKeysOf(rebuilt);
    auto locked = locks.Take(tx, op.UserID);
    if (!locked) return util::Fail(locked.error());
    // The row as it is now, so that a trash or restore while TMDB answered
    // stands; a row gone meanwhile moves nowhere.
    auto current = locked->find(row.ID);
    if (current == locked->end()) return util::Ok();
    const MediaItem& now = current->second;
    item = now;
    if (MatchChangedSince(row, now)) {
      // Matched or unmatched meanwhile: the file only changes its place.
      auto written = MoveLockedRow(tx, item, row.Path, path, device, inode);
      if (!written) return util::Fail(written.error());
      moved = *written;
      return util::Ok();
    }
    item.Path = path;
    item.ParentID = 0;
    item.FileDevice = device;
    item.FileInode = inode;
    auto taken = tx.GetFileBackedMediaByPath(op.UserID, path, true);
    if (taken) return util::Ok();
    if (!taken.error().Is(store::kErrRecordNotFound)) return util::Fail(taken.error());
    auto written = tx.MoveMediaFilePath(item, row.Path);
    if (!written) return util::Fail(written.error());
    moved = *written;
    if (!moved) return util::Ok();
    item = file_moves_cc::Rematched(item, rebuilt);
    return file_moves_cc::WriteNewMatch(op, tx, now, item, ancestors);
  });
  if (!status) return util::Fail(status.error());
  if (!moved) return std::nullopt;
  op.EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeRefresh), {item});
  return item;
}

util::Result<std::set<uint64_t>> FoldReplacedMediaFiles(const MediaOperator& op,
                                                        const std::vector<std::pair<MediaItem, uint64_t>>& replaced) {
  std::vector<std::pair<uint64_t, uint64_t>> ids;
  for (const auto& [old_row, new_id] : replaced) ids.emplace_back(old_row.ID, new_id);
  auto folded = op.Store->FoldReplacedFiles(op.UserID, ids);
  if (!folded) return folded;
  std::vector<MediaItem> gone;
  for (const auto& [old_row, new_id] : replaced) {
    if (folded->contains(old_row.ID)) gone.push_back(old_row);
  }
  if (!gone.empty()) op.EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeDelete), gone);
  return folded;
}

}  // namespace media::command
