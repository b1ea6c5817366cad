#pragma once

#include <string>
#include <vector>

#include "medialib/domain/mount_ids.h"
#include "medialib/scan/scan_result.h"

namespace medialib::scan {

// The mount points of a library and what identifies each, as a pass
// records them for the next one.
struct MountRecord {
  std::vector<std::string> Points;
  domain::RecordedMountIds Ids;
};

// What a pass records, whatever else it could not read or did: the walk's
// mount points, then those recorded before that the walk could not see
// (below an entry it could not read) or that are away (`away`: not mounted,
// their items kept). Each point mounted now takes the walk's identity,
// except where another disk is mounted (`replaced`), which keeps the first
// disk's; a point not mounted now keeps its recorded identity, and its
// mount id while the kernel runs on (`boot`).
MountRecord NextMountRecord(const std::vector<std::string>& recorded, const domain::RecordedMountIds& recorded_ids,
                            const ScanResult& walk, const std::vector<std::string>& away,
                            const std::vector<std::string>& replaced, const std::string& boot);

}  // namespace medialib::scan
