#pragma once

#include <optional>
#include <string>
#include <vector>

#include "medialib/domain/mount_ids.h"
#include "util/error.h"

namespace medialib::scan {

// What a pass keeps in its library's stored record and reads of the user's
// other libraries: the mount points of the last complete pass, kept across
// passes and restarts, and the folders of the libraries a file may move to.
class LibraryRecord {
 public:
  virtual ~LibraryRecord() = default;

  // None when no pass recorded any yet.
  virtual util::Result<std::optional<std::vector<std::string>>> LoadMountPoints() = 0;
  virtual util::Status SaveMountPoints(const std::vector<std::string>& mount_points) = 0;
  // The unique ids of the recorded mount points; empty when none were.
  virtual util::Result<domain::RecordedMountIds> LoadMountIds() = 0;
  virtual util::Status SaveMountIds(const domain::RecordedMountIds& ids) = 0;
  // The folders of the user's libraries other than this one.
  virtual util::Result<std::vector<std::string>> OtherLibraryPaths() = 0;
};

}  // namespace medialib::scan
