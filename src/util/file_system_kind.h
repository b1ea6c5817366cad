#pragma once

#include <cstdint>

namespace util {

// Whether the file system of type `f_type` (statfs) keeps a file's inode
// number from one mount to the next; FUSE, FAT, exFAT and SMB number them
// anew at each mount.
bool KeepsInodesAcrossMounts(int64_t f_type);

}  // namespace util
