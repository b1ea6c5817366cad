/*
 * Decides, from the rows a task has locked, whether it may still write over the one it read
 * earlier: the row must be live, and its match fields must be as they were.
 */
#include "media/command/match_changed.h"

#include <string>

#include "media/command/error_detail.h"
#include "media/store/errors.h"

namespace media::command {

using domain::MediaItem;

// Just these seven fields count: a row whose FileSize alone changed still passes as unchanged.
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

// Looks at neither DeletedAt nor GoneAt: a trashed row with the same match passes here.
util::Status MatchUnchanged(const std::map<uint64_t, MediaItem>& locked, const MediaItem& read) {
  auto it = locked.find(read.ID);
  if (it == locked.end()) return util::Fail(store::kErrRecordNotFound);
  if (MatchChangedSince(read, it->second)) {
    return util::Fail(ErrorWithDetail(kErrMediaMatchChangedMeanwhile, std::to_string(read.ID)));
  }
  return util::Ok();
}

util::Result<MediaItem> LockedRowAsRead(const std::map<uint64_t, MediaItem>& locked, const MediaItem& read) {
  // Goes first, so a row both trashed and rematched fails as not found, not as changed.
  auto current = LockedLiveRow(locked, read.ID);
  if (!current) return current;
  if (auto unchanged = MatchUnchanged(locked, read); !unchanged) return util::Fail(unchanged.error());
  return current;
}

}  // namespace media::command
