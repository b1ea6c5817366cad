#include "medialib/scan/mount_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "util/home_fd.h"
#include "util/slashpath.h"

namespace medialib::scan {

std::optional<uint64_t> MountIdAt(int dir, const char* name) {
  struct statx stx {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
  if (::statx(dir, name, flags, STATX_MNT_ID, &stx) != 0) return std::nullopt;
  if (stx.stx_mask & STATX_MNT_ID) return stx.stx_mnt_id;
  // Kernels without mount ids: the device tells mounts of distinct file
  // systems apart, the high bit keeps it apart from any mount id.
  return (uint64_t{1} << 63) | makedev(stx.stx_dev_major, stx.stx_dev_minor);
}

std::optional<uint64_t> UniqueMountIdAt(int fd) {
  // From Linux 6.8 on; older headers lack the mask.
  constexpr unsigned kUniqueMountId = 0x4000;
  struct statx stx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, kUniqueMountId, &stx) != 0) return std::nullopt;
  if ((stx.stx_mask & kUniqueMountId) == 0) return std::nullopt;
  return stx.stx_mnt_id;
}

const std::string& BootId() {
  static const std::string id = [] {
    std::string line;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), line);
    return line;
  }();
  return id;
}

std::optional<uint64_t> MountOfNearestFolder(const std::string& user_id, const std::string& rel) {
  for (std::string folder = rel;; folder = util::DirPath(folder)) {
    auto fd = util::OpenInUserHome(user_id, folder, O_PATH | O_DIRECTORY);
    if (fd) return MountIdAt(fd->get(), "");
    if (folder.empty() || folder == "/" || folder == ".") return std::nullopt;
  }
}

}  // namespace medialib::scan
