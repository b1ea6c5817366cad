#include <fmt/format.h>

#include <map>
#include <optional>

#include "media/command/delete_request.h"
#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/event/media_item_change.h"
#include "media/store/errors.h"
#include "media/store/write_locks.h"

namespace media::command {
namespace {
namespace create_batch_cc {

// A series or season row that others may be storing at the same moment;
// one without a TMDB id has no key to meet on.
bool isTVAncestor(const domain::MediaItem& item) {
  return (item.ItemType == domain::kMediaItemTypeSeries || item.ItemType == domain::kMediaItemTypeSeason) &&
         !item.TmdbID.empty();
}

// A video file's row, which another writer (another instance scanning the
// same library) may be storing at the same moment.
bool isFileRow(const domain::MediaItem& item) {
  return domain::IsFileBackedItemType(item.ItemType) && !item.Path.empty();
}

// The key under which an element is stored at most once: "<type>:<tmdb id>"
// of a series or season, "file:<path>" of a video file; none for the rest.
std::optional<std::string> storedOnceKey(const domain::MediaItem& item) {
  if (isTVAncestor(item)) return fmt::format("{}:{}", item.ItemType, item.TmdbID);
  if (isFileRow(item)) return "file:" + item.Path;
  return std::nullopt;
}

// Takes the key locks of the batch's series, seasons and file paths, and the
// folders of its plain videos, in the one lock order, so that two batches
// never wait on each other in a circle.
util::Status lockStoredOnceKeys(store::Store& tx, const std::string& user_id,
                                const std::vector<domain::MediaItem>& items) {
  store::WriteLocks locks;
  for (const auto& item : items) {
    if (isTVAncestor(item)) {
      item.ItemType == domain::kMediaItemTypeSeries ? locks.Series(item.TmdbID) : locks.Season(item.TmdbID);
    } else if (isFileRow(item)) {
      locks.FilePath(item.Path);
    }
    lockFoldersOfVideo(locks, item);
  }
  auto locked = locks.Take(tx, user_id);
  return locked ? util::Ok() : util::Fail(locked.error());
}

// Rows already stored under the batch's keys: the series and season rows,
// shown, held or trashed, and the rows of the files, trash included (a
// trashed file keeps its row). Looked up under the key locks, so no other
// writer can add one until the commit.
util::Result<std::map<std::string, domain::MediaItem>> findStoredOnce(store::Store& tx, const std::string& user_id,
                                                                      const std::vector<domain::MediaItem>& items) {
  std::map<std::string, domain::MediaItem> stored;
  for (const auto& item : items) {
    auto key = storedOnceKey(item);
    if (!key || stored.contains(*key)) continue;
    if (isTVAncestor(item)) {
      auto found = tx.FindMediaItemByTypeAndTmdbID(user_id, item.ItemType, item.TmdbID, store::RowsSeen::kAll);
      if (!found) return util::Fail(found.error());
      if (found->has_value()) stored.emplace(std::move(*key), std::move(**found));
      continue;
    }
    auto found = tx.GetFileBackedMediaByPath(user_id, item.Path, true);
    if (found) {
      stored.emplace(std::move(*key), std::move(*found));
    } else if (!found.error().Is(store::kErrRecordNotFound)) {
      return util::Fail(found.error());
    }
  }
  return stored;
}

}  // namespace create_batch_cc
}  // namespace

util::Status MediaOperator::CreateMediaBatch(std::vector<domain::MediaItem>& items) const {
  if (items.empty()) return util::Ok();
  std::vector<domain::MediaItem> batch = items;
  for (auto& item : batch) {
    if (item.UserID.empty()) item.UserID = UserID;
    if (item.UserID != UserID) return util::Fail(fmt::format("media item of another user: {}", item.UserID));
  }
  std::vector<domain::MediaItem> inserted;
  auto committed = Store->WithTx([&](store::Store& tx) -> util::Status {
    inserted.clear();
    if (auto locked = create_batch_cc::lockStoredOnceKeys(tx, UserID, batch); !locked) return locked;
    auto stored = create_batch_cc::findStoredOnce(tx, UserID, batch);
    if (!stored) return util::Fail(stored.error());
    // Each key is inserted at most once; its other elements, and an element
    // whose row is already stored, get the stored or the inserted row.
    std::vector<size_t> insert_at;
    std::map<std::string, size_t> first_of_key;
    std::vector<std::pair<size_t, std::string>> reused;
    for (size_t i = 0; i < batch.size(); ++i) {
      auto key = create_batch_cc::storedOnceKey(batch[i]);
      if (!key) {
        insert_at.push_back(i);
        continue;
      }
      if (stored->contains(*key) || first_of_key.contains(*key)) {
        reused.emplace_back(i, std::move(*key));
        continue;
      }
      first_of_key.emplace(std::move(*key), i);
      insert_at.push_back(i);
    }
    for (size_t i : insert_at) inserted.push_back(batch[i]);
    if (auto created = tx.CreateMediaBatch(inserted); !created) return created;
    for (size_t n = 0; n < insert_at.size(); ++n) batch[insert_at[n]] = inserted[n];
    for (const auto& [i, key] : reused) {
      auto it = stored->find(key);
      batch[i] = it != stored->end() ? it->second : batch[first_of_key.at(key)];
    }
    for (size_t n = 0; n < insert_at.size(); ++n) {
      domain::MediaItem& item = batch[insert_at[n]];
      if (item.ItemType != domain::kMediaItemTypeVideo) continue;
      if (auto attached = attachVideoToDirectory(tx, item); !attached) return attached;
      inserted[n].ParentID = item.ParentID;
    }
    // A series or season held for files found gone, or trashed, shows with
    // its new episode.
    return tx.ShowReturnedMediaFiles(UserID, MediaItemIDs(inserted));
  });
  if (!committed) return committed;
  items = std::move(batch);
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeAdd), std::move(inserted));
  return util::Ok();
}

}  // namespace media::command
