#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// The new files of one folder of a pass.
struct ScanDirectoryVideoGroup {
  std::string DirectoryPath;
  std::vector<std::string> AddPaths;  // sorted by path
  int64_t TotalVideoCount = 0;        // all walked videos of the folder, new or not
};

// The new paths grouped by folder, folders in ascending byte order; no
// groups without new paths.
std::vector<ScanDirectoryVideoGroup> BuildScanDirectoryVideoGroups(const std::vector<KeptFile>& walked,
                                                                   const std::vector<std::string>& added);

}  // namespace medialib::scan
