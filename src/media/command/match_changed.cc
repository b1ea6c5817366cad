#include "media/command/match_changed.h"

#include <string>

#include "media/command/error_detail.h"
#include "media/store/errors.h"

namespace media::command {

using domain::MediaItem;

bool MatchChangedSince(const MediaItem& read, const MediaItem& now) {
  return read.ItemType != now.ItemType || read.TmdbID != now.TmdbID || read.ParentTmdbID != now.ParentTmdbID ||
         read.TopTmdbID != now.TopTmdbID || read.SeasonNumber != now.SeasonNumber ||
         read.EpisodeNumber != now.EpisodeNumber || read.ManualMatch != now.ManualMatch;
}

util::Result<MediaItem> LockedLiveRow(const std::map<uint64_t, MediaItem>& locked, uint64_t id) {
  auto it = locked.find(id);
  if (it == locked.end() || it->second.DeletedAt || it->second.GoneAt) return util::Fail(store::kErrRecordNotFound);
  return it->second;
}

util::Result<MediaItem> LockedRowAsRead(const std::map<uint64_t, MediaItem>& locked, const MediaItem& read) {
  auto current = LockedLiveRow(locked, read.ID);
  if (current && MatchChangedSince(read, *current)) {
    return util::Fail(ErrorWithDetail(kErrMediaMatchChangedMeanwhile, std::to_string(read.ID)));
  }
  return current;
}

}  // namespace media::command
