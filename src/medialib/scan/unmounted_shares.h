#pragma once

#include <map>
#include <string>
#include <vector>

#include "media/domain/media_item.h"
#include "medialib/domain/mount_ids.h"
#include "medialib/scan/scan_result.h"
#include "util/error.h"

namespace medialib::scan {

// The mount points recorded by an earlier complete pass that the walk no
// longer finds mounted: gone, or now part of their parent's mount, whatever
// they hold. Those below an unreadable entry are left to the unreadable
// entries' rule, and those outside the walked folder are not the library's.
// Sorted.
std::vector<std::string> FindUnmountedShares(const std::vector<std::string>& recorded, const ScanResult& walk);

// The recorded mount points that the walk finds mounted at another path:
// their mount, known by its unique id in the same run of the kernel
// (`boot`), moved with a renamed parent folder. From the recorded point to
// the path of the walk.
std::map<std::string, std::string> FindMovedMounts(const std::vector<std::string>& recorded,
                                                   const domain::RecordedMountIds& ids, const ScanResult& walk,
                                                   const std::string& boot);

// The recorded mount points that the walk finds mounted with another file
// system than the one recorded for them (`recorded`, by mount point), or
// with one it cannot identify; points recorded without one are not
// compared. Sorted.
std::vector<std::string> FindRemountedPoints(const std::map<std::string, std::string>& recorded,
                                             const ScanResult& walk);

// Of the remounted points, those where another disk is mounted: the rows
// below the point are of files none of which the walk finds at its path
// with its size and time. A point with no row has nothing to keep.
std::vector<std::string> FindReplacedShares(const std::vector<std::string>& remounted,
                                            const std::vector<media::domain::MediaItem>& rows, const ScanResult& walk);

// The folders as a pass's error names them: the first few, the rest counted.
std::string NameKeptFolders(const std::vector<std::string>& folders);

// The error of a pass that held back unmounted shares, naming them.
util::Error UnmountedSharesError(const std::vector<std::string>& shares);

// The error of a pass that held back shares with another disk mounted at
// their points, naming them.
util::Error ReplacedSharesError(const std::vector<std::string>& shares);

}  // namespace medialib::scan
