#pragma once

#include <map>
#include <string>
#include <vector>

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

// The folders as a pass's error names them: the first few, the rest counted.
std::string NameKeptFolders(const std::vector<std::string>& folders);

// The error of a pass that held back unmounted shares, naming them.
util::Error UnmountedSharesError(const std::vector<std::string>& shares);

}  // namespace medialib::scan
