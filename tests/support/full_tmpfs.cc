/*
 * Mounts a small tmpfs over a temporary folder and uses up its space with one filler file. If the
 * mount is refused, mounted_ stays false, nothing is written and the folder keeps the space of the
 * file system it is on.
 */
#include "support/full_tmpfs.h"

#include <sys/mount.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

constexpr char kFiller[] = "filler";

FullTmpfs::FullTmpfs() {
  if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0) return;
  mounted_ = true;
  std::ofstream filler(dir_.path() + "/" + kFiller, std::ios::binary);
  const std::string block(4096, 'x');
  // The flush pushes each block out of the stream's buffer, so running out of space ends the loop
  // here. At 4096 bytes a block, 64 KiB hold at most 16.
  while (filler.write(block.data(), block.size()) && filler.flush()) {
  }
}

FullTmpfs::~FullTmpfs() {
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

std::vector<std::string> FullTmpfs::Files() const {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    if (entry.is_regular_file() && entry.path().filename() != kFiller) out.push_back(entry.path());
  }
  return out;
}

void FullTmpfs::MakeRoom() const { fs::remove(dir_.path() + "/" + kFiller); }

}  // namespace testsupport
