#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace medialib::scan {

// Mount identities as this process sees them: two entries share a mount id
// exactly when they lie in one mount, whatever device number the mount has.

// The mount of the entry `name` of the folder `dir` ("" for `dir` itself,
// ".." for its parent, which may lie in another mount); none when it cannot
// be examined.
std::optional<uint64_t> MountIdAt(int dir, const char* name);

// The unique id of the mount of the open entry `fd`: one that the kernel
// gives no other mount until it restarts; none where it tells no such id.
std::optional<uint64_t> UniqueMountIdAt(int fd);

// What identifies the file system whose root is mounted at the open folder
// `fd` (or the folder bound there), the same from one mount to the next and
// on any device, and another for another disk: the UUID in its superblock,
// else the file-system id or, for one living in memory, the device, with
// the root's inode. File systems that make their ids and inode numbers anew
// at each mount (FUSE, FAT, exFAT, SMB) are told by their volume's serial
// where the device gives one (VolumeSerialOfMount); none for the others, or
// when it cannot be read.
std::optional<std::string> FileSystemIdAt(int fd);

// The id of this run of the kernel, which tells unique mount ids of one run
// from those of another; "" when it cannot be read.
const std::string& BootId();

// Where a folder lies: its mount and device, and whether its file system
// keeps a file's inode number from one mount to the next (FUSE, FAT, exFAT
// and SMB file systems number them anew at each mount).
struct FolderPlace {
  uint64_t Mount = 0;
  int64_t Device = 0;
  bool StableInodes = true;
};

// The place of the deepest folder that exists on the way to the
// home-relative path `rel` of the user's home, `rel` itself included when
// it is a folder; none when not even the home can be opened.
std::optional<FolderPlace> PlaceOfNearestFolder(const std::string& user_id, const std::string& rel);

}  // namespace medialib::scan
