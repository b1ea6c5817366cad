#pragma once

#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// A file a pass found gone from its row's path and found again at a new
// path of the library.
struct MovedFile {
  const media::domain::MediaItem* Row;  // an element of the vanished rows
  std::string Path;                     // one of the new paths
  WalkedFile File;                      // the walked facts of the new path
};

// Pairs vanished rows of films, episodes and plain videos with new paths
// that hold the same file. A row that records its file's device and inode
// pairs with the one new file of that device, inode and size; a row
// stored before they were recorded pairs by size and modification time,
// when exactly one such row and exactly one such new file are left. A path
// or row in doubt pairs with nothing. In the order of `added`.
std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<media::domain::MediaItem>& vanished);

// Whether the items built for a moved file's new path name the row's own
// film, episode or plain video: its type and TMDB ids.
bool BuildsSameItem(const media::domain::MediaItem& row, const std::vector<media::domain::MediaItem>& built);

}  // namespace medialib::scan
