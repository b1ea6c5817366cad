/*
 * Builds a file system inside an image file and mounts it through a loop device, using
 * command-line tools and mount(2). Make creates the sparse image, formats it and goes on to Mount,
 * which attaches and mounts. Failures travel up as text. The destructor unmounts before it
 * detaches, because a mounted file system still uses its device.
 */
#include "support/loop_disk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/tool.h"

namespace testsupport {

LoopDisk::~LoopDisk() {
  Unmount();
  Detach();
}

std::string LoopDisk::Make(const std::string& target) {
  // btrfs wants some 110 MiB and XFS 300 MiB; the image is sparse.
  const char* size = kind_ == kBtrfs ? "160M" : kind_ == kXfs ? "320M" : "24M";
  auto made = RunQuietly("truncate", {"-s", size, image_});
  if (made.first) {
    switch (kind_) {
      case kExt4:
        made = RunQuietly("mkfs.ext4", {"-q", "-F", image_});
        break;
      case kExfat:
        made = RunQuietly("mkfs.exfat", {image_});
        break;
      case kBtrfs:
        made = RunQuietly("mkfs.btrfs", {"-q", "-f", image_});
        break;
      case kXfs:
        made = RunQuietly("mkfs.xfs", {"-q", "-f", image_});
        break;
    }
  }
  if (!made.first) return made.second;
  return Mount(target);
}

// Call Unmount before mounting again: target_ holds one mount point, and a former one would be
// forgotten.
std::string LoopDisk::Mount(const std::string& target) {
  auto attached = RunQuietly("losetup", {"-f", "--show", image_});
  if (!attached.first) return attached.second;
  Detach();
  // With --show, losetup prints the device it chose. It is stored before mounting, so a failed
  // mount still gets its device detached.
  device_ = attached.second;
  if (kind_ == kExfat) {
    auto mounted = RunQuietly("mount.exfat-fuse", {device_, target});
    if (!mounted.first) return mounted.second;
  } else if (::mount(device_.c_str(), target.c_str(),
                     kind_ == kBtrfs ? "btrfs"
                     : kind_ == kXfs ? "xfs"
                                     : "ext4",
                     0, nullptr) != 0) {
    return std::strerror(errno);
  }
  target_ = target;
  return "";
}

void LoopDisk::Unmount() {
  if (!target_.empty()) {
    // Without MNT_DETACH a file still open on the disk makes this fail with EBUSY, and the test
    // with it.
    EXPECT_EQ(::umount2(target_.c_str(), 0), 0) << std::strerror(errno);
  }
  target_.clear();
}

void LoopDisk::Detach() {
  if (!device_.empty()) RunQuietly("losetup", {"-d", device_});
  device_.clear();
}

}  // namespace testsupport
