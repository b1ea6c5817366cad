/*
 * Widens a request's rows into the full set to trash, restore or delete, reading through the store
 * and changing nothing itself. Rows are loaded in chunks, then expanded downward to descendants
 * and, for trash and restore, upward to seasons and series. Each expansion collects into an output
 * list paired with a set of seen ids, so overlapping requests yield a row once. The first store
 * error ends the expansion and the partial list is dropped.
 */
#include "media/command/delete_expansion.h"

#include <algorithm>
#include <set>

#include "media/command/delete_errors.h"
#include "media/command/delete_request.h"
#include "media/command/error_detail.h"

namespace media::command {

using domain::MediaItem;

namespace {
namespace delete_expansion_cc {

constexpr size_t kChunkSize = 200;

// Calls list once per chunk and joins the rows in chunk order. Repeats are not removed across
// chunks, so a row matched by keys in two chunks appears twice. No keys means no query and an
// empty result.
template <typename T, typename Fn>
util::Result<std::vector<MediaItem>> ListInChunks(const std::vector<T>& keys, Fn&& list) {
  std::vector<MediaItem> all;
  for (size_t begin = 0; begin < keys.size(); begin += kChunkSize) {
    std::vector<T> chunk(keys.begin() + begin, keys.begin() + std::min(keys.size(), begin + kChunkSize));
    auto rows = list(chunk);
    if (!rows) return util::Fail(rows.error());
    all.insert(all.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  return all;
}

// Held descendants go along either way, so that no series or season is
// trashed above a child that stays out of the trash.
util::Status AddWithDescendants(store::Store& st, const std::string& user_id, const MediaItem& item,
                                bool include_deleted, std::vector<MediaItem>& out, std::set<uint64_t>& seen) {
  // The item itself is added without a look at its DeletedAt; include_deleted filters only the
  // descendants.
  AddUniqueMediaItem(out, seen, item);
  auto descendants = st.ListTVDescendants(user_id, item, true);
  if (!descendants) return util::Fail(descendants.error());
  for (const auto& d : *descendants) {
    if (include_deleted || !d.DeletedAt) AddUniqueMediaItem(out, seen, d);
  }
  return util::Ok();
}

bool IsDirectory(const MediaItem& item) { return item.ItemType == domain::kMediaItemTypeDirectory; }

}  // namespace delete_expansion_cc
}  // namespace

util::Status forEachIDChunk(const std::vector<uint64_t>& ids,
                            const std::function<util::Status(const std::vector<uint64_t>&)>& fn) {
  // 450 ids run as 200, 200 and 50. An empty list never calls fn and succeeds.
  for (size_t begin = 0; begin < ids.size(); begin += delete_expansion_cc::kChunkSize) {
    std::vector<uint64_t> chunk(ids.begin() + begin,
                                ids.begin() + std::min(ids.size(), begin + delete_expansion_cc::kChunkSize));
    // Stops at the first failure; what fn did for earlier chunks is not undone here.
    if (auto status = fn(chunk); !status) return status;
  }
  return util::Ok();
}

util::Result<std::vector<MediaItem>> listMediaByIDsInBatches(store::Store& st, const std::string& user_id,
                                                             const std::vector<uint64_t>& ids, bool include_deleted) {
  return delete_expansion_cc::ListInChunks(
      ids, [&](const std::vector<uint64_t>& chunk) { return st.ListMediaByIDs(user_id, chunk, include_deleted); });
}

util::Result<std::vector<MediaItem>> listFileBackedMediaByPathsInBatches(store::Store& st, const std::string& user_id,
                                                                         const std::vector<std::string>& paths,
                                                                         bool include_deleted) {
  return delete_expansion_cc::ListInChunks(paths, [&](const std::vector<std::string>& chunk) {
    return st.ListFileBackedMediaByPaths(user_id, chunk, include_deleted);
  });
}

util::Result<std::vector<MediaItem>> expandMediaItemsForDelete(store::Store& st, const std::string& user_id,
                                                               const std::vector<MediaItem>& items,
                                                               bool include_deleted, bool refuse_directories) {
  std::vector<MediaItem> out;
  std::set<uint64_t> seen;
  for (const auto& item : items) {
    if (delete_expansion_cc::IsDirectory(item)) {
      // One folder item fails the whole request, even when items before it were already expanded.
      if (refuse_directories) return util::Fail(ErrorWithDetail(kErrUnsupportedDeleteItemType, item.ItemType));
      continue;
    }
    if (auto status = delete_expansion_cc::AddWithDescendants(st, user_id, item, include_deleted, out, seen); !status) {
      return util::Fail(status.error());
    }
  }
  return out;
}

util::Result<std::vector<MediaItem>> expandSoftDeleteAncestors(store::Store& st, const std::string& user_id,
                                                               const std::vector<MediaItem>& items) {
  std::vector<MediaItem> out;
  std::set<uint64_t> seen;
  // All items go in before any counting. Otherwise the first of two episodes trashed together
  // would find the second still remaining, and their season would look occupied.
  for (const auto& item : items) AddUniqueMediaItem(out, seen, item);
  // Adds the first live row of the key once nothing else of it stays live.
  auto add_if_emptied = [&](std::string_view type, const std::string& tmdb_id,
                            const util::Result<int64_t>& remaining) -> util::Status {
    if (!remaining) return util::Fail(remaining.error());
    if (*remaining > 0) return util::Ok();
    auto row = st.FindMediaItemByTypeAndTmdbID(user_id, type, tmdb_id, store::RowsSeen::kShown);
    if (!row) return util::Fail(row.error());
    // A season reached from several of its episodes is looked up again each time, but the seen set
    // lets it in once.
    if (*row) AddUniqueMediaItem(out, seen, **row);
    return util::Ok();
  };
  for (const auto& item : items) {
    // Only episodes lead upward, through the TMDB ids they carry; an empty id skips that level.
    if (item.ItemType != domain::kMediaItemTypeEpisode) continue;
    if (!item.ParentTmdbID.empty()) {
      // The ids in out, which grows during this loop, are passed along so that rows already being
      // trashed do not count as remaining.
      auto remaining = st.CountSiblingEpisodes(user_id, item.ParentTmdbID, MediaItemIDs(out));
      if (auto status = add_if_emptied(domain::kMediaItemTypeSeason, item.ParentTmdbID, remaining); !status) {
        return util::Fail(status.error());
      }
    }
    if (!item.TopTmdbID.empty()) {
      // Must follow the season step: a season just added to out is then among the ids passed here.
      // When a series' only season loses its last two episodes, out grows from the episodes to the
      // season and then to the series.
      auto remaining = st.CountSeriesChildren(user_id, item.TopTmdbID, MediaItemIDs(out));
      if (auto status = add_if_emptied(domain::kMediaItemTypeSeries, item.TopTmdbID, remaining); !status) {
        return util::Fail(status.error());
      }
    }
  }
  return out;
}

util::Result<std::vector<MediaItem>> expandMediaItemsForRestore(store::Store& st, const std::string& user_id,
                                                                const std::vector<MediaItem>& items) {
  std::vector<MediaItem> out;
  std::set<uint64_t> seen;
  for (const auto& item : items) {
    if (delete_expansion_cc::IsDirectory(item)) {
      return util::Fail(ErrorWithDetail(kErrUnsupportedDeleteItemType, item.ItemType));
    }
    // Passes true because the descendants to bring back are themselves in the trash.
    if (auto status = delete_expansion_cc::AddWithDescendants(st, user_id, item, true, out, seen); !status) {
      return util::Fail(status.error());
    }
    // Ancestors come along so that a restored episode is not left under a trashed season or
    // series. They follow the item and its descendants in the list, so a parent can stand after
    // its child.
    auto ancestors = st.ListTVAncestors(user_id, item, true);
    if (!ancestors) return util::Fail(ancestors.error());
    for (const auto& a : *ancestors) AddUniqueMediaItem(out, seen, a);
  }
  return out;
}

}  // namespace media::command
