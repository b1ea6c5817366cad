#pragma once

#include <cstdint>

#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// A digest of what a walk found: the path, size, modification and change
// time of every kept file, in walk order. A file added, removed, renamed,
// resized, rewritten, copied over with an older time or changed in its
// mode changes it.
uint64_t WalkDigest(const ScanResult& walk);

}  // namespace medialib::scan
