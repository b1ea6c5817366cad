#pragma once

#include <string>
#include <vector>

#include "util/timefmt.h"

namespace medialib::scan {

// What one walk of a library folder found.
struct ScanResult {
  // Kept files relative to the user's home ("/Movies/a.mkv"), in walk order.
  std::vector<std::string> FilePaths;
  // Newest modification time of the kept files; zero when none was kept.
  util::SysTime LatestTime{};
  // Newest modification time of every entry walked and not skipped (the
  // folder itself, sub-folders, all files); zero when nothing was visited.
  util::SysTime DirLatestTime{};
  // The walked folder relative to the user's home.
  std::string DirPath;
};

}  // namespace medialib::scan
