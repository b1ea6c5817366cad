#include "medialib/scan/mount_id.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstring>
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

namespace {
namespace mount_id_cc {

// File systems whose inode numbers are made at mount time.
bool KeepsInodesAcrossMounts(int64_t type) {
  constexpr int64_t kFuse = 0x65735546;
  constexpr int64_t kMsdos = 0x4d44;
  constexpr int64_t kExfat = 0x2011bab0;
  constexpr int64_t kSmb = 0x517b;
  constexpr int64_t kCifs = 0xff534d42;
  constexpr int64_t kSmb2 = 0xfe534d42;
  for (int64_t unstable : {kFuse, kMsdos, kExfat, kSmb, kCifs, kSmb2}) {
    if (type == unstable) return false;
  }
  return true;
}

}  // namespace mount_id_cc
}  // namespace

std::optional<std::string> FileSystemIdAt(int fd) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return std::nullopt;
  if (!mount_id_cc::KeepsInodesAcrossMounts(fs.f_type)) return std::nullopt;
  uint32_t fsid[2] = {};
  static_assert(sizeof(fsid) == sizeof(fs.f_fsid));
  std::memcpy(fsid, &fs.f_fsid, sizeof(fsid));
  if (fsid[0] != 0 || fsid[1] != 0) {
    return fmt::format("fs:{:x}:{:08x}{:08x}:{}", fs.f_type, fsid[0], fsid[1], st.st_ino);
  }
  return fmt::format("dev:{:x}:{}:{}", fs.f_type, st.st_dev, st.st_ino);
}

std::optional<FolderPlace> PlaceOfNearestFolder(const std::string& user_id, const std::string& rel) {
  for (std::string folder = rel;; folder = util::DirPath(folder)) {
    auto fd = util::OpenInUserHome(user_id, folder, O_PATH | O_DIRECTORY);
    if (fd) {
      auto mount = MountIdAt(fd->get(), "");
      struct stat st {};
      struct statfs fs {};
      if (!mount || ::fstat(fd->get(), &st) != 0 || ::fstatfs(fd->get(), &fs) != 0) return std::nullopt;
      return FolderPlace{*mount, static_cast<int64_t>(st.st_dev), mount_id_cc::KeepsInodesAcrossMounts(fs.f_type)};
    }
    if (folder.empty() || folder == "/" || folder == ".") return std::nullopt;
  }
}

}  // namespace medialib::scan
