#pragma once

#include <cstdint>
#include <map>

#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::command {

// A long task reads a row, asks TMDB, then writes what it fetched over the
// row as it is then. When the row's match is another than the one it read
// (the user matched it by hand, unmatched it, or another task matched it
// meanwhile), the later change wins and the task writes nothing over it.
bool MatchChangedSince(const domain::MediaItem& read, const domain::MediaItem& now);

// Of a task whose row's match changed while it asked TMDB.
inline constexpr util::ErrorId kErrMediaMatchChangedMeanwhile{"media match changed while the task asked TMDB"};

// Of the row `read`, among the rows store::WriteLocks locked:
// kErrRecordNotFound when it is gone, kErrMediaMatchChangedMeanwhile
// (naming the id) when its match changed.
util::Status MatchUnchanged(const std::map<uint64_t, domain::MediaItem>& locked, const domain::MediaItem& read);
// The live row of the id among the rows store::WriteLocks locked, as it is
// now; kErrRecordNotFound when it is gone, trashed or held.
util::Result<domain::MediaItem> LockedLiveRow(const std::map<uint64_t, domain::MediaItem>& locked, uint64_t id);
// The same for the row `read`, also failing as MatchUnchanged does.
util::Result<domain::MediaItem> LockedRowAsRead(const std::map<uint64_t, domain::MediaItem>& locked,
                                                const domain::MediaItem& read);

}  // namespace media::command
