/*
 * Settles which mount points one pass hands to the next, then what identifies each of them, from
 * the arguments alone. The walk's points come first and recorded points are added only if the walk
 * lacks them, so the second loop can tell by `mounted` whether the walk or the old record supplies
 * a point's identity.
 */
#include "medialib/scan/mount_record.h"

#include <algorithm>
#include <set>

#include "medialib/scan/unreadable_entries.h"

namespace medialib::scan {

MountRecord NextMountRecord(const std::vector<std::string>& recorded, const domain::RecordedMountIds& recorded_ids,
                            const ScanResult& walk, const std::vector<std::string>& away,
                            const std::vector<std::string>& replaced, const std::string& boot) {
  MountRecord next;
  next.Ids.Boot = boot;
  const std::set<std::string> mounted(walk.MountPoints.begin(), walk.MountPoints.end());
  const std::set<std::string> kept_disks(replaced.begin(), replaced.end());
  next.Points = walk.MountPoints;
  for (const std::string& point : recorded) {
    if (mounted.contains(point)) continue;
    if (IsUnderAny(point, walk.UnreadableEntries) || std::ranges::find(away, point) != away.end()) {
      next.Points.push_back(point);
    }
  }
  for (const std::string& point : next.Points) {
    const bool now = mounted.contains(point);
    const auto& ids = now ? walk.MountIds : recorded_ids.Ids;
    // A carried-over mount id holds only for the kernel run that gave it; after a restart the same
    // number may belong to another mount.
    if (auto id = ids.find(point); id != ids.end() && (now || recorded_ids.Boot == boot)) {
      next.Ids.Ids.emplace(point, id->second);
    }
    const auto& file_systems = now && !kept_disks.contains(point) ? walk.MountFileSystems : recorded_ids.FileSystems;
    if (auto fs = file_systems.find(point); fs != file_systems.end()) next.Ids.FileSystems.emplace(point, fs->second);
  }
  return next;
}

}  // namespace medialib::scan
