#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/store/store.h"
#include "util/error.h"

namespace media::command {

// How a trash, restore or delete request widens into the rows it touches:
// a series or season takes its episodes along, a season or series left
// without live episodes follows its last one. Each row appears once.

// The user's rows with those ids, 200 ids per query, in id order per chunk.
util::Result<std::vector<domain::MediaItem>> listMediaByIDsInBatches(store::Store& st, const std::string& user_id,
                                                                     const std::vector<uint64_t>& ids,
                                                                     bool include_deleted);
// The films, episodes and plain videos at or below the paths, 200 per query.
util::Result<std::vector<domain::MediaItem>> listFileBackedMediaByPathsInBatches(store::Store& st,
                                                                                 const std::string& user_id,
                                                                                 const std::vector<std::string>& paths,
                                                                                 bool include_deleted);

// Each item followed by its TV descendants. A folder item fails with
// kErrUnsupportedDeleteItemType when refused, else it is skipped.
util::Result<std::vector<domain::MediaItem>> expandMediaItemsForDelete(store::Store& st, const std::string& user_id,
                                                                       const std::vector<domain::MediaItem>& items,
                                                                       bool include_deleted, bool refuse_directories);
// Adds the live season and series that the trashed episodes leave empty:
// with no child left out of the trash, a held one included.
util::Result<std::vector<domain::MediaItem>> expandSoftDeleteAncestors(store::Store& st, const std::string& user_id,
                                                                       const std::vector<domain::MediaItem>& items);
// Each item with all its TV descendants and ancestors, trashed or not; a
// folder item fails with kErrUnsupportedDeleteItemType.
util::Result<std::vector<domain::MediaItem>> expandMediaItemsForRestore(store::Store& st, const std::string& user_id,
                                                                        const std::vector<domain::MediaItem>& items);

// Runs fn on consecutive chunks of at most 200 ids.
util::Status forEachIDChunk(const std::vector<uint64_t>& ids,
                            const std::function<util::Status(const std::vector<uint64_t>&)>& fn);

}  // namespace media::command
