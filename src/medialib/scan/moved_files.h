#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// A file a pass found gone from its row's path and found again at a new
// path.
struct MovedFile {
  const media::domain::MediaItem* Row;  // an element of the vanished rows
  std::string Path;                     // one of the new paths
  WalkedFile File;                      // the walked facts of the new path
};

// The mount that a vanished row's file lay in, as far as it can be told now.
using RowMount = std::function<std::optional<uint64_t>(const media::domain::MediaItem& row)>;

// Pairs vanished rows of films, episodes and plain videos with new paths
// that hold the same file. A file is the same when it has the row's inode,
// size and modification time in the row's mount (`mount_of`), whatever
// device number that mount has now; a row stored before inodes were
// recorded pairs by size and modification time. Either way a row pairs only
// with a new file that no other row of the kind could take, and the other
// way round. In walk order.
std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<media::domain::MediaItem>& vanished, const RowMount& mount_of);

// Whether two paths read as the same film, episode or plain video: the name
// parser finds the same kind, title, year, season and episodes in both.
bool NamesReadAlike(const std::string& old_path, const std::string& new_path);

}  // namespace medialib::scan
