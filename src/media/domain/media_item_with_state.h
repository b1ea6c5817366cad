#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/domain/media_user_state.h"
#include "media/domain/season_summary.h"
#include "util/json.h"

namespace media::domain {

// The user's state of an item as the catalogue answers show it; every key
// always written, times as text ("" when not set).
struct MediaUserStateInfo {
  int64_t ProgressSeconds = 0;
  int64_t DurationSeconds = 0;
  std::string SelectedSubtitleID;
  std::string SelectedAudioID;
  std::string LastWatchedAt;
  std::string CompletedAt;
  std::string FavoriteAt;
  bool IsFavorite = false;
  bool IsWatched = false;
};

// An item with the user's state: the answer of every catalogue read. The
// item's keys stand at the top level of its JSON, beside "state".
struct MediaItemWithState : MediaItem {
  MediaUserStateInfo State;
  std::vector<std::shared_ptr<MediaItemWithState>> PreviewItems;  // first children of a folder item
  std::vector<MediaSeasonSummary> SeasonItems;                    // seasons of a series
};

// `state` is a stored row when its ID is not 0; otherwise the item has none.
std::shared_ptr<MediaItemWithState> NewMediaItemWithState(MediaItem item, const MediaUserState& state);

// The JSON keys of a state and of an item with its state; the preview and
// season lists are left out when empty.
util::Record<MediaUserStateInfo> DescribeRecord(util::TypeTag<MediaUserStateInfo>);
util::Record<MediaItemWithState> DescribeRecord(util::TypeTag<MediaItemWithState>);
// Items shared by several lists, each written whole.

}  // namespace media::domain
