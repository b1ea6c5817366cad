#include "medialib/scan/unmounted_shares.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "medialib/scan/errors.h"
#include "medialib/scan/unreadable_entries.h"
#include "util/dirpath.h"

namespace medialib::scan {
namespace {
namespace unmounted_shares_cc {

// Folders named in a pass's error; the rest are counted.
constexpr size_t kNamedShares = 3;

}  // namespace unmounted_shares_cc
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

std::map<std::string, std::string> FindMovedMounts(const std::vector<std::string>& recorded,
                                                   const domain::RecordedMountIds& ids, const ScanResult& walk,
                                                   const std::string& boot) {
  if (boot.empty() || ids.Boot != boot) return {};
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  std::map<uint64_t, std::string> by_id;
  for (const auto& [point, id] : walk.MountIds) by_id.emplace(id, point);
  std::map<std::string, std::string> moved;
  for (const std::string& point : recorded) {
    if (mounted.contains(point)) continue;
    auto id = ids.Ids.find(point);
    if (id == ids.Ids.end()) continue;
    auto now = by_id.find(id->second);
    if (now != by_id.end() && now->second != point) moved.emplace(point, now->second);
  }
  return moved;
}

std::string NameKeptFolders(const std::vector<std::string>& folders) {
  const size_t named = std::min(folders.size(), unmounted_shares_cc::kNamedShares);
  std::string list =
      fmt::format("{}", fmt::join(folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(named), ", "));
  if (folders.size() > named) list += fmt::format(" and {} more", folders.size() - named);
  return list;
}

util::Error UnmountedSharesError(const std::vector<std::string>& shares) {
  return util::Error(
      fmt::format("{} not mounted, {} items are kept: {}", shares.size() == 1 ? "folder is" : "folders are",
                  shares.size() == 1 ? "its" : "their", NameKeptFolders(shares)),
      kErrShareNotMounted);
}

}  // namespace medialib::scan
