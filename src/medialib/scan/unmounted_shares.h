#pragma once

#include <string>
#include <vector>

#include "medialib/scan/scan_result.h"
#include "util/error.h"

namespace medialib::scan {

// The mount points recorded by an earlier complete pass that the walk no
// longer finds mounted: gone, or now part of their parent's mount, whatever
// they hold. Those below an unreadable entry are left to the unreadable
// entries' rule, and those outside the walked folder are not the library's.
// Sorted.
std::vector<std::string> FindUnmountedShares(const std::vector<std::string>& recorded, const ScanResult& walk);

// The error of a pass that held back unmounted shares, naming them.
util::Error UnmountedSharesError(const std::vector<std::string>& shares);

}  // namespace medialib::scan
