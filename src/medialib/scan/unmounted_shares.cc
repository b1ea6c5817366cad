#include "medialib/scan/unmounted_shares.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "medialib/scan/errors.h"
#include "medialib/scan/unreadable_entries.h"
#include "util/dirpath.h"

namespace medialib::scan {
namespace {

// Folders named in a pass's error; the rest are counted.
constexpr size_t kNamedShares = 3;

}  // namespace

std::vector<std::string> FindUnmountedShares(const std::vector<std::string>& recorded, const ScanResult& walk) {
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  std::set<std::string> gone;
  for (const std::string& point : recorded) {
    // A library given another folder keeps no mount of the old one.
    if (!util::IsPathInDirectory(point, walk.DirPath)) continue;
    if (!mounted.contains(point) && !IsUnderAny(point, walk.UnreadableEntries)) gone.insert(point);
  }
  return {gone.begin(), gone.end()};
}

util::Error UnmountedSharesError(const std::vector<std::string>& shares) {
  const size_t named = std::min(shares.size(), kNamedShares);
  std::string list =
      fmt::format("{}", fmt::join(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(named), ", "));
  if (shares.size() > named) list += fmt::format(" and {} more", shares.size() - named);
  return util::Error(
      fmt::format("{} not mounted, {} items are kept: {}", shares.size() == 1 ? "folder is" : "folders are",
                  shares.size() == 1 ? "its" : "their", list),
      kErrShareNotMounted);
}

}  // namespace medialib::scan
