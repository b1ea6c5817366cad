/*
 * Works out where a library folder really lies on disk, so that two folders can be compared even
 * when links or bind mounts give them different paths. IdentifyFolder opens the folder once and
 * takes inode, path and mount from that one descriptor; GetFolderConflictType then compares two
 * such identities.
 */
#include "medialib/app/folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "medialib/scan/mount_id.h"
#include "util/dirpath.h"
#include "util/home_fd.h"

namespace medialib::app {
namespace {
namespace folder_identity_cc {

// The absolute path of an open folder as this process names it.
std::optional<std::string> PathOf(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, sizeof(buf));
  // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
  // counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buf) || buf[0] != '/') return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

// `path` (absolute, at or below the mount's point) from its file system's root.
FileSystemPlace PlaceIn(const MountEntry& mount, const std::string& path) {
  // With mount point /mnt/a and root /sub, the path /mnt/a/x leaves /x and gives /sub/x; the mount
  // point itself leaves an empty rest and gives /sub.
  std::string below = mount.MountPoint == "/" ? path : path.substr(mount.MountPoint.size());
  std::string place = mount.Root == "/" ? below : mount.Root + below;
  return {mount.Device, place.empty() ? "/" : place};
}

bool Within(const FileSystemPlace& place, const FileSystemPlace& area) {
  return place.Device == area.Device && util::IsPathInDirectory(place.Path, area.Path);
}

bool Reaches(const FolderIdentity& folder, const FolderIdentity& other) {
  return other.Place &&
         std::ranges::any_of(folder.Reaches, [&](const FileSystemPlace& area) { return Within(*other.Place, area); });
}

}  // namespace folder_identity_cc
}  // namespace

std::optional<FolderIdentity> IdentifyFolder(const std::string& user_id, const std::string& rel,
                                             const std::vector<MountEntry>& mounts) {
  auto fd = util::OpenInUserHome(user_id, rel, O_PATH | O_DIRECTORY);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::nullopt;
  FolderIdentity identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), std::nullopt, {}};
  auto path = folder_identity_cc::PathOf(fd->get());
  auto mount_id = scan::MountIdAt(fd->get(), "");
  // From here on a failed step returns the identity without a place: it can still match as the
  // same folder, by device and inode.
  if (!path || !mount_id) return identity;
  auto own = std::ranges::find_if(mounts, [&](const MountEntry& mount) { return mount.Id == *mount_id; });
  if (own == mounts.end() || !util::IsPathInDirectory(*path, own->MountPoint)) return identity;
  identity.Place = folder_identity_cc::PlaceIn(*own, *path);
  identity.Reaches.push_back(*identity.Place);
  // Mounts at or below the folder show other file systems, or other parts of one, inside its tree.
  for (const MountEntry& mount : mounts) {
    if (mount.Id != own->Id && util::IsPathInDirectory(mount.MountPoint, *path)) {
      identity.Reaches.push_back({mount.Device, mount.Root});
    }
  }
  return identity;
}

domain::PathConflictType GetFolderConflictType(const FolderIdentity& a, const FolderIdentity& b) {
  // Equality comes first, because a folder also reaches its own place and would otherwise count as
  // inside itself.
  if (a.Device == b.Device && a.Inode == b.Inode) return domain::PathConflictType::kPathConflictSame;
  if (folder_identity_cc::Reaches(b, a)) return domain::PathConflictType::kPathConflictInside;
  if (folder_identity_cc::Reaches(a, b)) return domain::PathConflictType::kPathConflictContains;
  return domain::PathConflictType::kPathConflictNone;
}

}  // namespace medialib::app
