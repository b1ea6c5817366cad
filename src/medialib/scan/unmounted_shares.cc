/*
 * Compares the mount points recorded by earlier passes with those of the present walk and sorts
 * the differences into gone, moved and replaced. FindRemountedPoints and FindUnidentifiedPoints
 * only yield suspects; FindReplacedShares settles them by looking for the files the rows describe.
 * All of it works on its arguments alone and asks nothing of the disk. The rest words the errors
 * and the request with which a user accepts a new disk.
 */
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
    if (!IsLibraryMountPoint(point, walk.DirPath)) continue;
    // Below an unreadable entry the walk could not have seen the mount, so its absence there
    // proves nothing.
    if (!mounted.contains(point) && !IsUnderAny(point, walk.UnreadableEntries)) gone.insert(point);
  }
  return {gone.begin(), gone.end()};
}

// Tries the mount id first and the file system second, as a disk that was unmounted and mounted
// again has a new mount id but the same file system. A point that neither finds is left out of the
// result.
std::map<std::string, std::string> FindMovedMounts(const std::vector<std::string>& recorded,
                                                   const domain::RecordedMountIds& ids, const ScanResult& walk,
                                                   const std::string& boot) {
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  const std::set<std::string> known(recorded.begin(), recorded.end());
  std::map<uint64_t, std::string> by_id;
  for (const auto& [point, id] : walk.MountIds) by_id.emplace(id, point);
  // File systems found at one new point only.
  std::map<std::string, std::string> by_file_system;
  std::set<std::string> ambiguous;
  for (const auto& [point, fs] : walk.MountFileSystems) {
    // A file system at a recorded point belongs to that point and is no sign of a move.
    if (known.contains(point)) continue;
    // The same file system at two new points, as with a bind mount, leaves open which one took
    // over: found at both /m/a and /m/b, it is used for neither.
    if (!by_file_system.emplace(fs, point).second) ambiguous.insert(fs);
  }
  std::map<std::string, std::string> moved;
  for (const std::string& point : recorded) {
    if (mounted.contains(point)) continue;
    // The same mount, in the same run of the kernel.
    auto id = ids.Ids.find(point);
    // Mount ids mean nothing after a restart, so they count only if the recorded run is known to
    // be the present one. An empty boot matches no record, not even an empty one.
    if (!boot.empty() && ids.Boot == boot && id != ids.Ids.end()) {
      auto now = by_id.find(id->second);
      if (now != by_id.end() && now->second != point) {
        moved.emplace(point, now->second);
        continue;
      }
    }
    // The same disk mounted again at another point.
    auto fs = ids.FileSystems.find(point);
    if (fs == ids.FileSystems.end() || ambiguous.contains(fs->second)) continue;
    if (auto now = by_file_system.find(fs->second); now != by_file_system.end()) moved.emplace(point, now->second);
  }
  return moved;
}

std::vector<std::string> FindRemountedPoints(const std::map<std::string, std::string>& recorded,
                                             const ScanResult& walk) {
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  std::vector<std::string> remounted;
  for (const auto& [point, fs] : recorded) {
    // A point that is not mounted at all is for FindUnmountedShares to report.
    if (!mounted.contains(point)) continue;
    auto now = walk.MountFileSystems.find(point);
    // A file system the walk could not identify counts as different, since nothing confirms that
    // it is the recorded one. The map's order keeps the result sorted.
    if (now == walk.MountFileSystems.end() || now->second != fs) remounted.push_back(point);
  }
  return remounted;
}

std::vector<std::string> FindUnidentifiedPoints(const std::vector<std::string>& recorded,
                                                const std::map<std::string, std::string>& recorded_fs,
                                                const ScanResult& walk) {
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  std::vector<std::string> unidentified;
  for (const std::string& point : recorded) {
    // Points with a recorded file system are left to FindRemountedPoints. One that only the walk
    // can identify lands in neither list, as there is nothing to compare it with.
    if (mounted.contains(point) && !recorded_fs.contains(point) && !walk.MountFileSystems.contains(point)) {
      unidentified.push_back(point);
    }
  }
  std::ranges::sort(unidentified);
  return unidentified;
}

// One file found as its row describes it is enough to show that the disk is the same, so files
// deleted or changed beside it do not matter. If 1 of 200 rows fits, the point is not replaced; if
// none does, it is.
std::vector<std::string> FindReplacedShares(const std::vector<std::string>& candidates,
                                            const std::vector<media::domain::MediaItem>& rows, const ScanResult& walk) {
  if (candidates.empty()) return {};
  // The keys are views into walk.Files, which has to outlive the map.
  std::unordered_map<std::string_view, const WalkedFile*> walked;
  for (const KeptFile& file : walk.Files) walked.emplace(file.Path, &file.Facts);
  std::vector<std::string> replaced;
  for (const std::string& point : candidates) {
    bool kept = false;
    bool same = false;
    for (const media::domain::MediaItem& row : rows) {
      // A held row's file was found gone before, and one the walk could not
      // see may be there: they tell nothing of the disk.
      if (!media::domain::IsFileBackedItemType(row.ItemType) || row.GoneAt ||
          !util::IsPathInDirectory(row.Path, point) || IsUnderAny(row.Path, walk.UnreadableEntries)) {
        continue;
      }
      // Set by the first row that counts, so a point without any is not reported as replaced.
      kept = true;
      auto file = walked.find(row.Path);
      // The walked time goes through RecordedFileTime to be compared in the form a row stores. A
      // row without a time can't confirm the disk, even if the size agrees.
      same = same || (file != walked.end() && file->second->Size == row.FileSize && row.FileModTime &&
                      media::domain::RecordedFileTime(file->second->ModTime) == *row.FileModTime);
    }
    if (kept && !same) replaced.push_back(point);
  }
  return replaced;
}

std::string NameKeptFolders(const std::vector<std::string>& folders) {
  // Never more than the list holds, so the range joined below stays within it.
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

// The text carries the request itself, because the items stay held until a user accepts the disk.
util::Error ReplacedSharesError(const std::vector<std::string>& shares, uint64_t library_id) {
  return util::Error(fmt::format("{} mounted at {}, the items of the first {} kept; POST {} accepts {}",
                                 shares.size() == 1 ? "another disk is" : "other disks are", NameKeptFolders(shares),
                                 shares.size() == 1 ? "are" : "ones are", AcceptDisksRequest(library_id),
                                 shares.size() == 1 ? "it" : "them"),
                     kErrShareReplaced);
}

// For library 12 this gives /medialib/12/scan?acceptDisk=true.
std::string AcceptDisksRequest(uint64_t library_id) {
  return fmt::format("/medialib/{}/scan?{}=true", library_id, kAcceptDiskParam);
}

bool IsLibraryMountPoint(const std::string& point, const std::string& library_path) {
  // Both directions count: with the library at /nas/films, a mount at /nas/films/new holds part of
  // it and one at /nas holds all of it.
  return util::IsPathInDirectory(point, library_path) || util::IsPathInDirectory(library_path, point);
}

}  // namespace medialib::scan
