/*
 * Finds a string that names the volume behind a mount. A mount id is looked up in the process's
 * own mount table, the device named there is opened, and its first 512 bytes are matched against
 * the exFAT, NTFS and FAT layouts. A step that fails ends the search with nullopt, so a caller
 * can't tell an unreadable device from an unknown file system. No state is kept between calls.
 */
#include "medialib/scan/volume_serial.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "util/unique_fd.h"

namespace medialib::scan {
namespace {
namespace volume_serial_cc {

constexpr size_t kSectorBytes = 512;

// The lowest byte comes first: 78 56 34 12 gives 0x12345678. The caller must keep at + n within
// `bytes` and n at most 8. Without the cast to unsigned char, a byte above 0x7f could be
// sign-extended over the higher ones.
uint64_t LittleEndian(std::string_view bytes, size_t at, size_t n) {
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i) value |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// mountinfo writes blanks, tabs, newlines and backslashes of paths as
// octal escapes.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps text[i + 3] inside the text. For \040 the value grows 0, 4, 32, which is a
    // blank; a backslash without three octal digits after it is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        const char c = text[i + k];
        octal = octal && c >= '0' && c <= '7';
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The folder of its file system that the mount shows, and its source.
struct MountSource {
  std::string Root;
  std::string Source;
};

std::optional<MountSource> SourceOfMount(uint64_t mount_id) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    uint64_t id = 0;
    std::string parent, device, root;
    if (!(fields >> id >> parent >> device >> root) || id != mount_id) continue;
    // A varying number of optional fields stands before the separator, so type and source are
    // found from it and not by counting. Blanks inside paths are escaped and can't imitate it.
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos) return std::nullopt;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source;
    if (!(tail >> type >> source)) return std::nullopt;
    return MountSource{Unescape(root), Unescape(source)};
  }
  return std::nullopt;
}

}  // namespace volume_serial_cc
}  // namespace

std::optional<std::string> VolumeSerialInBootSector(std::string_view sector) {
  using volume_serial_cc::LittleEndian;
  // The fixed offsets below reach up to byte 103, and substr throws when it starts past the end,
  // so a short sector must stop here.
  if (sector.size() < volume_serial_cc::kSectorBytes) return std::nullopt;
  if (sector.substr(3, 8) == "EXFAT   ") return fmt::format("exfat:{:08x}", LittleEndian(sector, 100, 4));
  if (sector.substr(3, 8) == "NTFS    ") return fmt::format("ntfs:{:016x}", LittleEndian(sector, 72, 8));
  // FAT32, then FAT12 and FAT16; the extended boot signature 0x29 says the
  // serial is there.
  if (sector.substr(82, 5) == "FAT32" && static_cast<unsigned char>(sector[66]) == 0x29) {
    return fmt::format("fat:{:08x}", LittleEndian(sector, 67, 4));
  }
  if (sector.substr(54, 3) == "FAT" && static_cast<unsigned char>(sector[38]) == 0x29) {
    return fmt::format("fat:{:08x}", LittleEndian(sector, 39, 4));
  }
  return std::nullopt;
}

std::optional<std::string> VolumeSerialOfMount(uint64_t mount_id) {
  auto mount = volume_serial_cc::SourceOfMount(mount_id);
  if (!mount || !mount->Source.starts_with("/dev/")) return std::nullopt;
  const int fd = ::open(mount->Source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  util::UniqueFd device(fd);
  // FUSE mounts may name /dev/fuse, which holds no volume.
  struct stat st {};
  // The check is made on the opened descriptor, so it covers the very file that is read next.
  if (::fstat(device.get(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  std::array<char, volume_serial_cc::kSectorBytes> sector{};
  if (::pread(device.get(), sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size())) {
    return std::nullopt;
  }
  auto serial = VolumeSerialInBootSector(std::string_view(sector.data(), sector.size()));
  if (!serial) return std::nullopt;
  // The root keeps two mounts of different folders of one volume apart. A FAT stick with serial
  // 1234abcd, mounted whole, gives "vol:fat:1234abcd:/".
  return fmt::format("vol:{}:{}", *serial, mount->Root);
}

}  // namespace medialib::scan
