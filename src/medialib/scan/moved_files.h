#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/scan/changed_files.h"
#include "medialib/scan/mount_id.h"
#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// A file a pass found gone from its row's path and found again at a new
// path.
struct MovedFile {
  const media::domain::MediaItem* Row;  // an element of the vanished rows
  std::string Path;                     // one of the new paths
  WalkedFile File;                      // the walked facts of the new path
};

// Where a vanished row's file lay, as far as it can be told now.
using RowPlace = std::function<std::optional<FolderPlace>(const media::domain::MediaItem& row)>;

// Pairs vanished rows of films, episodes and plain videos with new paths
// that hold the same file. A file is the same when it has the row's device,
// inode, size and modification time in the row's mount (`place_of`), while
// that mount's device is still the row's and its file system keeps inode
// numbers across mounts; one whose inode no walked file has any more was
// copied (moved across subvolumes or devices) and pairs by size,
// modification time and file name. Otherwise (a disk attached again under
// another device, a FUSE or FAT stick, an SMB share) inode numbers tell
// nothing: a row pairs by size and modification time with a new path of its
// file name, wherever it moved, or whose name reads as the row's. A row
// stored before inodes were recorded pairs by size and modification time.
// Either way a row pairs only with a new file that no other row could take,
// and the other way round. In walk order.
std::vector<MovedFile> FindMovedFiles(const ScanResult& walk, const std::vector<std::string>& added,
                                      const std::vector<media::domain::MediaItem>& vanished, const RowPlace& place_of);

// Walked paths whose row's file left for another walked path (a swap, or a
// chain of renames onto paths that had rows): the file at the path is not
// the row's, and the row's device, inode, size and time are those of one
// other walked file of the path's mount. Such a path counts as new and its
// row as vanished, so that the row is paired with its file. Only paths whose
// file system keeps inode numbers (`stable_inodes`) and without held rows
// are taken.
std::vector<std::string> FindDepartedPaths(const ScanResult& walk, const RowsByPath& rows_by_path,
                                           const std::function<bool(const std::string&)>& stable_inodes);

// Whether two paths read as the same film, episode or plain video: the name
// parser finds the same kind, title, year, season and episodes in both.
bool NamesReadAlike(const std::string& old_path, const std::string& new_path);

}  // namespace medialib::scan
