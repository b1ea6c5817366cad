#include "medialib/scan/unmounted_shares.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "media/domain/media_item_type.h"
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

std::vector<std::string> FindRemountedPoints(const std::map<std::string, std::string>& recorded,
                                             const ScanResult& walk) {
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  std::vector<std::string> remounted;
  for (const auto& [point, fs] : recorded) {
    if (!mounted.contains(point)) continue;
    auto now = walk.MountFileSystems.find(point);
    if (now == walk.MountFileSystems.end() || now->second != fs) remounted.push_back(point);
  }
  return remounted;
}

std::vector<std::string> FindReplacedShares(const std::vector<std::string>& remounted,
                                            const std::vector<media::domain::MediaItem>& rows, const ScanResult& walk) {
  if (remounted.empty()) return {};
  std::unordered_map<std::string_view, const WalkedFile*> walked;
  for (size_t i = 0; i < walk.FilePaths.size() && i < walk.Files.size(); ++i) {
    walked.emplace(walk.FilePaths[i], &walk.Files[i]);
  }
  std::vector<std::string> replaced;
  for (const std::string& point : remounted) {
    bool kept = false;
    bool same = false;
    for (const media::domain::MediaItem& row : rows) {
      if (!media::domain::IsFileBackedItemType(row.ItemType) || !util::IsPathInDirectory(row.Path, point)) continue;
      kept = true;
      auto file = walked.find(row.Path);
      same = same || (file != walked.end() && file->second->Size == row.FileSize && row.FileModTime &&
                      media::domain::RecordedFileTime(file->second->ModTime) == *row.FileModTime);
    }
    if (kept && !same) replaced.push_back(point);
  }
  return replaced;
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

util::Error ReplacedSharesError(const std::vector<std::string>& shares) {
  return util::Error(fmt::format("{} mounted at {}, the items of the first {} kept",
                                 shares.size() == 1 ? "another disk is" : "other disks are", NameKeptFolders(shares),
                                 shares.size() == 1 ? "are" : "ones are"),
                     kErrShareReplaced);
}

}  // namespace medialib::scan
