#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "util/error.h"

namespace media::store {

class Store;

// The locks of one writing transaction, gathered first and taken together in
// the one order every writer keeps: series keys, season keys, the paths of
// video files, folders, then rows; within a rank in sorted order, each once.
// So no two writers wait on each other in a circle. Folders go before rows
// because the folder item steps change the rows of a folder's videos under
// the folder's lock. A key already held is taken again at once, so a later
// step may take its own lock of one gathered here (the folder item steps'
// folder locks, a series or season key).
class WriteLocks {
 public:
  WriteLocks& Series(const std::string& tmdb_id);
  WriteLocks& Season(const std::string& tmdb_id);
  // The series and season keys of a series, season or episode row: its own
  // and those of the rows above it.
  WriteLocks& TVKeysOf(const domain::MediaItem& item);
  WriteLocks& TVKeysOf(const std::vector<domain::MediaItem>& items);
  WriteLocks& FilePath(const std::string& path);
  WriteLocks& Row(uint64_t id);
  // A folder and every folder above it but the root: a folder item step on
  // a video of the folder may climb to the items of those above.
  WriteLocks& FolderAndAbove(const std::string& dir);
  // Those of the folder a file or folder item lies in.
  WriteLocks& FoldersAbove(const std::string& path);

  // Takes every lock inside the store's transaction. The rows of Row, as
  // they are now (live, trashed or held), by id; a row that is gone is
  // missing.
  util::Result<std::map<uint64_t, domain::MediaItem>> Take(Store& tx, const std::string& user_id) const;

 private:
  std::set<std::string> series_;
  std::set<std::string> seasons_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
  std::set<uint64_t> rows_;
};

}  // namespace media::store
