#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace medialib::scan {

// The serial number that FAT, exFAT and NTFS write in their boot sector
// when they are made, read from the device of the mount `mount_id` (as
// statx's mount id and /proc/self/mountinfo give it), with the folder of
// the file system that the mount shows: it tells one stick from another
// where the file system's own ids and inode numbers are made anew at each
// mount. None when the mount has no device, the device cannot be read, or
// its boot sector is of no such file system.
std::optional<std::string> VolumeSerialOfMount(uint64_t mount_id);

// The serial in the first sector of a volume; exposed for tests.
std::optional<std::string> VolumeSerialInBootSector(std::string_view sector);

}  // namespace medialib::scan
