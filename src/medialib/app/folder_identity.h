#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "medialib/app/mount_table.h"
#include "medialib/domain/library_path.h"

namespace medialib::app {

// A folder of a file system, named from that file system's root: the same
// folder has the same place whatever mount, bind mount or link reaches it.
struct FileSystemPlace {
  std::string Device;  // of the mount table, "major:minor"
  std::string Path;
};

// What a library folder is on disk: its device and inode, its own place,
// and the places that its tree shows through the mounts below it.
struct FolderIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  std::optional<FileSystemPlace> Place;
  std::vector<FileSystemPlace> Reaches;  // its own place and those of the mounts below it
};

// The identity of the user's home-relative folder `rel`; none when it cannot
// be opened. `mounts` is the process's mount table.
std::optional<FolderIdentity> IdentifyFolder(const std::string& user_id, const std::string& rel,
                                             const std::vector<MountEntry>& mounts);

// The relation of folder A to folder B on disk: the same folder (device and
// inode), or A inside B or B inside A through what B or A reaches.
domain::PathConflictType GetFolderConflictType(const FolderIdentity& a, const FolderIdentity& b);

}  // namespace medialib::app
