#pragma once

#include <string>
#include <string_view>

#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "media/store/write_locks.h"
#include "util/error.h"

namespace media::command {

// Folder items gather the plain videos of one folder. A folder gets one
// (type Directory, titled by its last element) when a plain video of it is
// attached while it directly holds more than one top-level plain video; it
// is deleted for good once it has fewer than two live children. The root
// folder never gets one. Every function runs inside the caller's
// transaction on the store bound to it and changes a folder's items only
// under that folder's advisory lock. The caller's store::WriteLocks takes
// those locks before any row (FoldersAbove a video's path, FolderAndAbove a
// folder reconciled), since the steps change the rows of other videos of
// the folder; a step takes them again at once.

// The folder of an item's path: one trailing "/" cut, "" as "/".
std::string normalizeMediaDirectoryPath(std::string_view path);

// Gathers the folder locks the steps below take for the row when it is a
// plain video (none for another row).
void lockFoldersOfVideo(store::WriteLocks& locks, const domain::MediaItem& item);

// Links a stored plain video, shown, to its folder's item, creating the
// item when the folder now holds more than one top-level plain video; the
// video's ParentID follows. A folder item held for files found gone is
// linked to and shown again, never made twice.
util::Status attachVideoToDirectory(store::Store& tx, domain::MediaItem& video);
// The folder item of the folder, shown or held (and then shown again, since
// a shown row is linked to it), inserted when there is none.
util::Result<domain::MediaItem> ensureDirectoryItem(store::Store& tx, const std::string& user_id,
                                                    const std::string& dir);
// Nests the folder item under its parent folder's item when the parent
// holds more than one loose plain video, else moves it to the top level.
util::Status attachDirectoryToParentDirectory(store::Store& tx, domain::MediaItem& dir_item);
// After an item was trashed or deleted: dissolves the folder items it
// leaves with fewer than two children out of the trash (held ones count),
// upwards, and holds one left with held children alone.
util::Status reconcileDirectoryForDeletedItem(store::Store& tx, const domain::MediaItem& item);
util::Status reconcileDirectoryPath(store::Store& tx, const std::string& user_id, const std::string& dir);

}  // namespace media::command
