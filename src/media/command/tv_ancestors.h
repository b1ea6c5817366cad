#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "util/error.h"

namespace media::command {

// Removal of season and series rows that no episode needs any more. Trashed
// rows count as needing them. A removed row takes its user states along.
// All run on the caller's transaction-bound store and take no lock.

// The episode's season row when no other episode of the season is left, then
// its series row when nothing else of the series is left. `exclude` holds at
// least the episode itself; nothing happens for other item types.
util::Status deleteEpisodeAncestorsIfNeededWithStore(store::Store& tx, const std::string& user_id,
                                                     const domain::MediaItem& episode, std::vector<uint64_t> exclude);
// Only the season part of the above, whatever the row's type.
util::Status deleteEpisodeSeasonIfNeededWithStore(store::Store& tx, const std::string& user_id,
                                                  const domain::MediaItem& episode, std::vector<uint64_t> exclude);
// After a row changed from `old_item` to `new_item` (already written): the
// old season when the episode left it within its series, the old season and
// series when it left the series or stopped being an episode.
util::Status cleanupOldEpisodeAncestorsAfterRescrape(store::Store& tx, const std::string& user_id,
                                                     const domain::MediaItem& old_item,
                                                     const domain::MediaItem& new_item);
// Deletes the user states and then the rows, for good.
util::Status hardDeleteRowsWithStates(store::Store& tx, const std::string& user_id, const std::vector<uint64_t>& ids);

}  // namespace media::command
