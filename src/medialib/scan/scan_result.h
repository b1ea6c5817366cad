#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/domain/found_file.h"
#include "util/timefmt.h"

namespace medialib::scan {

// Size, modification and change time, device and inode of one kept file as
// the walk read them, and the mount of its folder; a link reads as its
// target.
struct WalkedFile {
  int64_t Size = 0;
  util::SysTime ModTime{};
  util::SysTime ChangeTime{};
  int64_t Device = 0;
  int64_t Inode = 0;
  uint64_t Mount = 0;    // a mount id of this process's mount table
  bool Regular = false;  // neither a FIFO, a device nor a socket

  bool operator==(const WalkedFile&) const = default;
};

// One kept file of a walk: its path relative to the user's home
// ("/Movies/a.mkv") and what the walk read of it.
struct KeptFile {
  std::string Path;
  WalkedFile Facts;

  bool operator==(const KeptFile&) const = default;
};

// What the items of a new file take of its walk.
inline media::domain::FoundFile FoundFileOf(const KeptFile& file) {
  return {file.Path, file.Facts.Size, file.Facts.ModTime, file.Facts.Device, file.Facts.Inode};
}

// An entry that the walk could not read because its share or disk did not
// answer (domain::IsShareTransportError), with the errno it met.
struct SilentEntry {
  std::string Path;
  int Errnum = 0;

  bool operator==(const SilentEntry&) const = default;
};

// What one walk of a library folder found.
struct ScanResult {
  // Kept files, in walk order.
  std::vector<KeptFile> Files;
  // Newest modification time of the kept files; zero when none was kept.
  util::SysTime LatestTime{};
  // Newest modification time of every entry walked and not skipped (the
  // folder itself, sub-folders, all files); zero when nothing was visited.
  util::SysTime DirLatestTime{};
  // The walked folder relative to the user's home.
  std::string DirPath;
  // Entries below the root that the walk could not read or name, relative
  // to the home: folders whose contents it did not see, and files. Nothing
  // at or below them counts as gone.
  std::vector<std::string> UnreadableEntries;
  // Those of UnreadableEntries whose share or disk did not answer.
  std::vector<SilentEntry> SilentEntries;
  // The walked folders, relative to the home, that are mount points: the
  // root when its mount is not its parent's, else the folder above it below
  // the home where its mount begins, if any; and each folder whose mount is
  // not its parent folder's; in walk order.
  std::vector<std::string> MountPoints;
  // The unique ids of the mounts of MountPoints, by mount point, where the
  // kernel tells them: never given to another mount while the system runs.
  std::map<std::string, uint64_t> MountIds;
  // What identifies the file system of each of MountPoints, where it lasts
  // from one mount to the next (FileSystemIdAt).
  std::map<std::string, std::string> MountFileSystems;
};

}  // namespace medialib::scan
