#pragma once

#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "media/store/store.h"

namespace media::command {

struct MediaOperator;

// The row half of every permanent and hard delete: the items (widened with
// their TV descendants, trashed rows included, folder items skipped) lose
// their states and rows in one transaction; emptied seasons and series go
// with them and the folder items of their folders and of `dir_paths` are
// reconciled. One "delete" event with the items after the commit.
util::Status hardDeleteMediaItems(const MediaOperator& op, const std::vector<domain::MediaItem>& items,
                                  const std::vector<std::string>& dir_paths);
// The same for items already widened.
util::Status hardDeleteExpandedMediaItems(const MediaOperator& op, const std::vector<domain::MediaItem>& items,
                                          const std::vector<std::string>& dir_paths);
// Its rows half inside the transaction `tx`, without the event.
util::Status hardDeleteExpandedMediaItemsIn(store::Store& tx, const std::string& user_id,
                                            const std::vector<domain::MediaItem>& items,
                                            const std::vector<std::string>& dir_paths);

}  // namespace media::command
