// Display decoration: the first children of folder items and the seasons of
// series items, two queries each for a whole list.
#include <set>

#include "media/domain/media_item_type.h"
#include "media/domain/season_summary.h"
#include "media/query/querier.h"

namespace media::query {
namespace {
namespace decoration_cc {

constexpr int kPreviewItemsPerDirectory = 4;

}  // namespace decoration_cc
}  // namespace

// Changes the items in place. If the season step fails, the folders already carry their previews,
// so a caller should drop the list on error.
util::Status MediaQuerier::DecorateDisplayMediaItems(const ItemsWithState& items) const {
  if (auto previews = AttachDirectoryPreviewItems(items); !previews) return previews;
  return AttachSeriesSeasonSummaries(items);
}

util::Status MediaQuerier::AttachDirectoryPreviewItems(const ItemsWithState& items) const {
  // A folder that appears twice in items puts its id, and later its children, in twice; that keeps
  // the flat list in step with the assignment loop below.
  std::vector<uint64_t> dir_ids;
  for (const auto& item : items) {
    if (item->ItemType == domain::kMediaItemTypeDirectory) dir_ids.push_back(item->ID);
  }
  if (dir_ids.empty()) return util::Ok();
  auto children = Store->ListMediaPreviewChildrenByParentIDs(UserID, dir_ids, decoration_cc::kPreviewItemsPerDirectory);
  if (!children) return util::Fail(children.error());
  // The children of all folders go into one flat list, so their states are joined in one go
  // instead of once per folder.
  std::vector<domain::MediaItem> flat;
  for (uint64_t id : dir_ids) {
    auto it = children->find(id);
    if (it != children->end()) flat.insert(flat.end(), it->second.begin(), it->second.end());
  }
  auto joined = BuildMediaItemsWithState(std::move(flat));
  if (!joined) return util::Fail(joined.error());
  // The joined children follow the folder order of dir_ids.
  size_t next = 0;
  // Visits the folders in the order in which the flat list was filled, with next at the current
  // folder's first child. With 3 and 2 children, the first folder takes joined entries 0 to 2 and
  // the second 3 and 4. This relies on BuildMediaItemsWithState returning one entry per input, in
  // input order.
  for (const auto& item : items) {
    if (item->ItemType != domain::kMediaItemTypeDirectory) continue;
    // Cleared before the lookup, so a folder without children ends up with no previews rather than
    // old ones.
    item->PreviewItems.clear();
    auto it = children->find(item->ID);
    // A folder missing from the result added nothing to the flat list, so next must not move.
    if (it == children->end()) continue;
    for (size_t i = 0; i < it->second.size(); ++i) item->PreviewItems.push_back((*joined)[next + i]);
    next += it->second.size();
  }
  return util::Ok();
}

util::Status MediaQuerier::AttachSeriesSeasonSummaries(const ItemsWithState& items) const {
  std::vector<std::string> series_ids;
  std::set<std::string> seen;
  for (const auto& item : items) {
    // Items can share a series id; it is asked for once, in order of first appearance. An item
    // without an id has nothing to look up.
    if (item->ItemType == domain::kMediaItemTypeSeries && !item->TmdbID.empty() && seen.insert(item->TmdbID).second) {
      series_ids.push_back(item->TmdbID);
    }
  }
  if (series_ids.empty()) return util::Ok();
  auto by_series = Store->ListSeasonSummariesBySeriesTmdbIDs(UserID, series_ids);
  if (!by_series) return util::Fail(by_series.error());
  std::vector<std::string> season_ids;
  for (const auto& [series, seasons] : *by_series) {
    for (const auto& season : seasons) {
      if (!season.TmdbID.empty()) season_ids.push_back(season.TmdbID);
    }
  }
  auto counts = Store->CountEpisodesBySeasonTmdbIDs(UserID, season_ids);
  if (!counts) return util::Fail(counts.error());
  for (auto& [series, seasons] : *by_series) {
    for (auto& season : seasons) {
      // A season without an id, or without an entry in the counts, keeps the LocalEpisodeCount the
      // store gave it.
      if (auto it = counts->find(season.TmdbID); !season.TmdbID.empty() && it != counts->end()) {
        season.LocalEpisodeCount = it->second;
      }
    }
  }
  for (const auto& item : items) {
    if (item->ItemType != domain::kMediaItemTypeSeries) continue;
    auto it = by_series->find(item->TmdbID);
    // Copied rather than moved, because several items may show the same series. A series without a
    // result keeps its SeasonItems as they were.
    if (it != by_series->end() && !item->TmdbID.empty()) item->SeasonItems = it->second;
  }
  return util::Ok();
}

}  // namespace media::query
