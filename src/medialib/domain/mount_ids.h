#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace medialib::domain {

// The unique mount ids of a library's recorded mount points, by mount
// point, and the run of the kernel that gave them: an id means the same
// mount only within that run. With them, what identifies the file system
// at each point, across runs.
struct RecordedMountIds {
  std::string Boot;
  std::map<std::string, uint64_t> Ids;
  std::map<std::string, std::string> FileSystems;
  // The points where the pass found another disk than the one recorded.
  std::vector<std::string> OtherDisks;
  // The user accepted the disks now mounted at the points: the next pass
  // records what it finds there. A record saved with it set was read with
  // it and ends the acceptance; one saved without it keeps an acceptance
  // made meanwhile.
  bool AcceptOtherDisks = false;

  bool operator==(const RecordedMountIds&) const = default;
};

}  // namespace medialib::domain
