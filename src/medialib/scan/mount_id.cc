#include "medialib/scan/mount_id.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <fstream>

#include "medialib/scan/volume_serial.h"
#include "util/file_system_kind.h"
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

// The UUID a file system keeps in its superblock, where the kernel tells
// it (Linux 6.5 on); the headers of older kernels lack the request.
struct FsUuid {
  uint8_t len = 0;
  uint8_t uuid[16] = {};
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid);

std::optional<std::string> UuidAt(int fd) {
  FsUuid got{};
  if (::ioctl(fd, kGetFsUuid, &got) != 0 || got.len == 0 || got.len > sizeof(got.uuid)) return std::nullopt;
  std::string hex;
  for (uint8_t i = 0; i < got.len; ++i) hex += fmt::format("{:02x}", got.uuid[i]);
  if (hex.find_first_not_of('0') == std::string::npos) return std::nullopt;
  return hex;
}

}  // namespace mount_id_cc
}  // namespace

std::optional<std::string> FileSystemIdAt(int fd) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return std::nullopt;
  if (!util::KeepsInodesAcrossMounts(fs.f_type)) {
    auto mount = MountIdAt(fd, "");
    if (!mount) return std::nullopt;
    return VolumeSerialOfMount(*mount);
  }
  // The root's inode tells folders of one file system bound at the point apart.
  if (auto uuid = mount_id_cc::UuidAt(fd)) return fmt::format("uuid:{:x}:{}:{}", fs.f_type, *uuid, st.st_ino);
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
      return FolderPlace{*mount, static_cast<int64_t>(st.st_dev), util::KeepsInodesAcrossMounts(fs.f_type)};
    }
    if (folder.empty() || folder == "/" || folder == ".") return std::nullopt;
  }
}

}  // namespace medialib::scan
