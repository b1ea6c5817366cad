#pragma once

#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/domain/mount_ids.h"
#include "medialib/scan/scan_result.h"
#include "util/error.h"

namespace medialib::scan {

// The mount points recorded by an earlier pass that the walk no longer
// finds mounted: gone, or now part of their parent's mount, whatever they
// hold. Those below an unreadable entry are left to the unreadable entries'
// rule, and those neither at or below the walked folder nor above it are
// not the library's. Sorted.
std::vector<std::string> FindUnmountedShares(const std::vector<std::string>& recorded, const ScanResult& walk);

// The recorded mount points that the walk finds mounted at another path:
// their mount, known by its unique id in the same run of the kernel
// (`boot`), moved with a renamed parent folder, or their disk, known by its
// file system's identity, mounted again at a point of the walk that is not
// recorded. From the recorded point to the path of the walk.
std::map<std::string, std::string> FindMovedMounts(const std::vector<std::string>& recorded,
                                                   const domain::RecordedMountIds& ids, const ScanResult& walk,
                                                   const std::string& boot);

// The recorded mount points that the walk finds mounted with another file
// system than the one recorded for them (`recorded`, by mount point), or
// with one it cannot identify; points recorded without one are not
// compared. Sorted.
std::vector<std::string> FindRemountedPoints(const std::map<std::string, std::string>& recorded,
                                             const ScanResult& walk);

// The recorded mount points that the walk finds mounted where neither the
// record nor the walk can identify the file system: there, only the rows
// tell whether the disk is the first one. Sorted.
std::vector<std::string> FindUnidentifiedPoints(const std::vector<std::string>& recorded,
                                                const std::map<std::string, std::string>& recorded_fs,
                                                const ScanResult& walk);

// Of the remounted or unidentified points, those where another disk is
// mounted: the rows below the point that are not held, and not below an
// entry the walk could not read, are of files none of which the walk finds
// at its path with its size and time. A point with no such row has nothing
// to keep.
std::vector<std::string> FindReplacedShares(const std::vector<std::string>& candidates,
                                            const std::vector<media::domain::MediaItem>& rows, const ScanResult& walk);

// The folders as a pass's error names them: the first few, the rest counted.
std::string NameKeptFolders(const std::vector<std::string>& folders);

// The error of a pass that held back unmounted shares, naming them.
util::Error UnmountedSharesError(const std::vector<std::string>& shares);

// The query parameter of a library's scan request that accepts the disks
// now mounted at its points.
inline constexpr char kAcceptDiskParam[] = "acceptDisk";

// The request that accepts them, as a user copies it: the path and query
// of the POST.
std::string AcceptDisksRequest(uint64_t library_id);

// The error of a pass that held back shares with another disk mounted at
// their points, naming them and the request that accepts them.
util::Error ReplacedSharesError(const std::vector<std::string>& shares, uint64_t library_id);

// Whether a mount point counts as the library's: at or below its folder,
// or above it.
bool IsLibraryMountPoint(const std::string& point, const std::string& library_path);

}  // namespace medialib::scan
