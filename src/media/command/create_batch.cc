#include <fmt/format.h>

#include <map>
#include <set>

#include "media/command/folder_items.h"
#include "media/command/operator.h"
#include "media/domain/media_item_type.h"
#include "media/event/media_item_change.h"

namespace media::command {
namespace {

bool isTVAncestor(const domain::MediaItem& item) {
  return item.ItemType == domain::kMediaItemTypeSeries || item.ItemType == domain::kMediaItemTypeSeason;
}

// Takes the key locks of the batch's series, then of its seasons, each key
// once and in a fixed order, so that two batches never wait on each other
// in a circle.
util::Status lockTVAncestorKeys(store::Store& tx, const std::string& user_id,
                                const std::vector<domain::MediaItem>& items) {
  for (std::string_view type : {domain::kMediaItemTypeSeries, domain::kMediaItemTypeSeason}) {
    std::set<std::string> ids;
    for (const auto& item : items) {
      if (item.ItemType == type) ids.insert(item.TmdbID);
    }
    for (const auto& id : ids) {
      if (auto locked = tx.AcquireMediaItemKeyLock(user_id, type, id); !locked) return locked;
    }
  }
  return util::Ok();
}

// Series and season rows already stored, by "<type>:<tmdb id>"; looked up
// under the key locks, so no other writer can add one until the commit.
util::Result<std::map<std::string, domain::MediaItem>> findStoredTVAncestors(
    store::Store& tx, const std::string& user_id, const std::vector<domain::MediaItem>& items) {
  std::map<std::string, domain::MediaItem> stored;
  for (const auto& item : items) {
    if (!isTVAncestor(item)) continue;
    std::string key = fmt::format("{}:{}", item.ItemType, item.TmdbID);
    if (stored.contains(key)) continue;
    auto found = tx.FindMediaItemByTypeAndTmdbID(user_id, item.ItemType, item.TmdbID, false);
    if (!found) return util::Fail(found.error());
    if (found->has_value()) stored.emplace(std::move(key), std::move(**found));
  }
  return stored;
}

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
    if (auto locked = lockTVAncestorKeys(tx, UserID, batch); !locked) return locked;
    auto stored = findStoredTVAncestors(tx, UserID, batch);
    if (!stored) return util::Fail(stored.error());
    // Each series or season key is inserted at most once per batch; its
    // other elements get the stored or the inserted row.
    std::vector<size_t> insert_at;
    std::map<std::string, size_t> first_of_key;
    std::vector<std::pair<size_t, std::string>> reused;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (!isTVAncestor(batch[i])) {
        insert_at.push_back(i);
        continue;
      }
      std::string key = fmt::format("{}:{}", batch[i].ItemType, batch[i].TmdbID);
      if (stored->contains(key) || first_of_key.contains(key)) {
        reused.emplace_back(i, std::move(key));
        continue;
      }
      first_of_key.emplace(std::move(key), i);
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
    return util::Ok();
  });
  if (!committed) return committed;
  items = std::move(batch);
  EventPublisher.PublishMediaItemChange(std::string(event::kMediaItemChangeAdd), std::move(inserted));
  return util::Ok();
}

}  // namespace media::command
