/*
 * Collects the keys a writing transaction will need and then locks them in one pass. The gathering
 * methods touch only in-memory sets and return the object for chaining; Take alone goes to the
 * database, through the store it is given. The row locking it ends with is defined here too, as a
 * method of Store.
 */
#include "media/store/write_locks.h"

#include "media/domain/media_item_type.h"
#include "media/store/store.h"
#include "util/dirpath.h"
#include "util/slashpath.h"

namespace media::store {

using domain::MediaItem;

// An empty id adds nothing, so items without an id do not all queue up behind one shared empty
// key.
WriteLocks& WriteLocks::Series(const std::string& tmdb_id) {
  if (!tmdb_id.empty()) series_.insert(tmdb_id);
  return *this;
}

WriteLocks& WriteLocks::Season(const std::string& tmdb_id) {
  if (!tmdb_id.empty()) seasons_.insert(tmdb_id);
  return *this;
}

// An episode with TopTmdbID 100 and ParentTmdbID 200 adds series 100 and season 200; its own
// TmdbID is not a key. Other item types add nothing.
WriteLocks& WriteLocks::TVKeysOf(const MediaItem& item) {
  if (item.ItemType == domain::kMediaItemTypeSeries) return Series(item.TmdbID);
  if (item.ItemType == domain::kMediaItemTypeSeason) return Series(item.TopTmdbID).Season(item.TmdbID);
  if (item.ItemType == domain::kMediaItemTypeEpisode) return Series(item.TopTmdbID).Season(item.ParentTmdbID);
  return *this;
}

WriteLocks& WriteLocks::TVKeysOf(const std::vector<MediaItem>& items) {
  for (const auto& item : items) TVKeysOf(item);
  return *this;
}

WriteLocks& WriteLocks::FilePath(const std::string& path) {
  if (!path.empty()) files_.insert(path);
  return *this;
}

WriteLocks& WriteLocks::Row(uint64_t id) {
  if (id != 0) rows_.insert(id);
  return *this;
}

// The loop header does all the work: "/a/b/c" adds itself, "/a/b" and "/a", then stops at "/".
WriteLocks& WriteLocks::FolderAndAbove(const std::string& dir) {
  // A folder gathered before brought those above it.
  for (std::string folder = util::NormalizeDirectoryPath(dir); folder != "/" && folders_.insert(folder).second;
       folder = util::NormalizeDirectoryPath(util::DirPath(folder))) {
  }
  return *this;
}

WriteLocks& WriteLocks::FoldersAbove(const std::string& path) { return FolderAndAbove(util::DirPath(path)); }

// The first failure returns at once and releases nothing taken before it, so the caller has to end
// the transaction.
util::Result<std::map<uint64_t, MediaItem>> WriteLocks::Take(Store& tx, const std::string& user_id) const {
  for (const auto& id : series_) {
    if (auto locked = tx.AcquireMediaItemKeyLock(user_id, domain::kMediaItemTypeSeries, id); !locked) {
      return util::Fail(locked.error());
    }
  }
  for (const auto& id : seasons_) {
    if (auto locked = tx.AcquireMediaItemKeyLock(user_id, domain::kMediaItemTypeSeason, id); !locked) {
      return util::Fail(locked.error());
    }
  }
  for (const auto& path : files_) {
    if (auto locked = tx.AcquireMediaFilePathLock(user_id, path); !locked) return util::Fail(locked.error());
  }
  for (const auto& path : folders_) {
    if (auto locked = tx.AcquireDirectoryPathLock(user_id, path); !locked) return util::Fail(locked.error());
  }
  auto rows = tx.LockMediaRows(user_id, {rows_.begin(), rows_.end()});
  if (!rows) return util::Fail(rows.error());
  std::map<uint64_t, MediaItem> by_id;
  for (auto& row : *rows) by_id.emplace(row.ID, std::move(row));
  return by_id;
}

util::Result<std::vector<MediaItem>> Store::LockMediaRows(const std::string& user_id,
                                                          const std::vector<uint64_t>& ids) {
  if (ids.empty()) return std::vector<MediaItem>();
  // Row locks last until their transaction ends. On a store that works from the pool, they would
  // be gone before the caller could act on the rows.
  if (pool_) return util::Fail("row locks need a transaction");
  SqlArgs args;
  args.Where("user_id = " + args.Arg(user_id));
  args.Where("id = " + args.IDList(ids));
  // Sorting by id makes overlapping calls lock their common rows in the same order.
  return SelectItems(args, "ORDER BY id ASC FOR UPDATE");
}

}  // namespace media::store
