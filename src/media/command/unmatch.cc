#include <algorithm>

#include "media/command/error_detail.h"
#include "media/command/folder_items.h"
#include "media/command/item_reset.h"
#include "media/command/match_changed.h"
#include "media/command/operator.h"
#include "media/command/rescrape_errors.h"
#include "media/command/tv_ancestors.h"
#include "media/store/fetched_columns.h"
#include "media/store/write_locks.h"

namespace media::command {
namespace {
namespace unmatch_cc {

using domain::MediaItem;

// Each episode among the rows becomes a plain video, those in the trash or
// held too, so that they come back as what they became; a shown one joins
// its folder's item at once, the others when they are shown again.
util::Status ResetEpisodesToVideosWithStore(store::Store& tx, std::vector<MediaItem>& rows) {
  for (auto& row : rows) {
    if (row.ItemType != domain::kMediaItemTypeEpisode) continue;
    ResetMediaItemToVideo(row);
    if (auto written = tx.UpdateMediaColumns(row, store::MatchColumns()); !written) return written;
    if (row.DeletedAt || row.GoneAt) continue;
    if (auto attached = attachVideoToDirectory(tx, row); !attached) return attached;
  }
  return util::Ok();
}

// Removes the series row when no season or episode of it is left. Rows of
// it in the trash still need it to come back under: it follows them into
// the trash when nothing of it is left outside.
util::Status DeleteSeriesIfEmptyWithStore(store::Store& tx, const std::string& user_id, const std::string& series_id) {
  if (series_id.empty()) return util::Ok();
  auto series =
      tx.FindMediaItemByTypeAndTmdbID(user_id, domain::kMediaItemTypeSeries, series_id, store::RowsSeen::kAll);
  if (!series) return util::Fail(series.error());
  if (!*series) return util::Ok();
  auto descendants = tx.ListTVDescendants(user_id, **series, true);
  if (!descendants) return util::Fail(descendants.error());
  if (descendants->empty()) return hardDeleteRowsWithStates(tx, user_id, {(*series)->ID});
  const bool all_trashed =
      std::ranges::all_of(*descendants, [](const MediaItem& row) { return row.DeletedAt.has_value(); });
  return all_trashed ? tx.SoftDeleteMediaByIDs(user_id, {(*series)->ID}) : util::Ok();
}

util::Status UnmatchFileBackedMedia(store::Store& tx, const std::string& user_id, MediaItem row) {
  const MediaItem old_item = row;
  ResetMediaItemToVideo(row);
  if (auto written = tx.UpdateMedia(row); !written) return written;
  if (auto attached = attachVideoToDirectory(tx, row); !attached) return attached;
  return deleteEpisodeAncestorsIfNeededWithStore(tx, user_id, old_item, {row.ID});
}

util::Status UnmatchSeasonMedia(store::Store& tx, const std::string& user_id, const MediaItem& season) {
  auto episodes = tx.ListTVDescendants(user_id, season, true);
  if (!episodes) return util::Fail(episodes.error());
  if (auto reset = ResetEpisodesToVideosWithStore(tx, *episodes); !reset) return reset;
  if (auto deleted = hardDeleteRowsWithStates(tx, user_id, {season.ID}); !deleted) return deleted;
  return DeleteSeriesIfEmptyWithStore(tx, user_id, season.TopTmdbID);
}

util::Status UnmatchSeriesMedia(store::Store& tx, const std::string& user_id, const MediaItem& series) {
  auto descendants = tx.ListTVDescendants(user_id, series, true);
  if (!descendants) return util::Fail(descendants.error());
  if (auto reset = ResetEpisodesToVideosWithStore(tx, *descendants); !reset) return reset;
  std::vector<uint64_t> ids{series.ID};
  for (const auto& row : *descendants) {
    if (row.ItemType == domain::kMediaItemTypeSeason) ids.push_back(row.ID);
  }
  return hardDeleteRowsWithStates(tx, user_id, ids);
}

}  // namespace unmatch_cc
}  // namespace

util::Status MediaOperator::UnmatchMedia(uint64_t media_id) const {
  auto row = Store->GetMediaByID(UserID, media_id);
  if (!row) return util::Fail(row.error());
  const std::string& type = row->ItemType;
  if (type == domain::kMediaItemTypeVideo) return util::Ok();
  if (type != domain::kMediaItemTypeMovie && type != domain::kMediaItemTypeEpisode &&
      type != domain::kMediaItemTypeSeason && type != domain::kMediaItemTypeSeries) {
    return util::Fail(ErrorWithDetail(kErrUnsupportedUnmatchItemType, type));
  }
  // The folders its file, or its episodes' files, join as plain videos.
  store::WriteLocks locks;
  locks.TVKeysOf(*row).Row(media_id);
  if (domain::IsFileBackedItemType(type)) {
    locks.FoldersAbove(row->Path);
  } else {
    auto descendants = Store->ListTVDescendants(UserID, *row, true);
    if (!descendants) return util::Fail(descendants.error());
    for (const auto& item : *descendants) {
      if (item.ItemType == domain::kMediaItemTypeEpisode) locks.FoldersAbove(item.Path);
    }
  }
  return Store->WithTx([&](store::Store& tx) -> util::Status {
    // The row as it is now, under its lock: a rescrape of it writes wholly
    // before or after.
    auto locked = locks.Take(tx, UserID);
    if (!locked) return util::Fail(locked.error());
    auto current = LockedLiveRow(*locked, media_id);
    if (!current) return util::Fail(current.error());
    const std::string& now = current->ItemType;
    if (now == domain::kMediaItemTypeSeason) return unmatch_cc::UnmatchSeasonMedia(tx, UserID, *current);
    if (now == domain::kMediaItemTypeSeries) return unmatch_cc::UnmatchSeriesMedia(tx, UserID, *current);
    if (now == domain::kMediaItemTypeMovie || now == domain::kMediaItemTypeEpisode) {
      return unmatch_cc::UnmatchFileBackedMedia(tx, UserID, *current);
    }
    return util::Ok();
  });
}

}  // namespace media::command
