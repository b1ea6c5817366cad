#pragma once

#include <string>
#include <string_view>

#include "media/domain/media_item.h"

namespace media::command {

// Row rewrites of rescrape, unmatch, manual match and language refresh. Each
// keeps ID, CreatedAt, UpdatedAt and DeletedAt, so that the user's state of
// the row and its trash mark survive.

// The last path element without its extension ("/TV/a.b.mkv" gives "a.b").
std::string MediaTitleFromPath(std::string_view path);
// Clears every TMDB field in place: a plain video titled by its path, at top
// level; user, path and the file's own facts stay.
void ResetMediaItemToVideo(domain::MediaItem& item);
// A fresh plain video of the row's file, to be filled by a new match.
domain::MediaItem BuildRescrapeBaseItem(const domain::MediaItem& old);

}  // namespace media::command
