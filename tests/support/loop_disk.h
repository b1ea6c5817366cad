#pragma once

#include <string>

namespace testsupport {

// A disk image attached to a loop device and mounted, for the life of the
// guard: ext4, XFS or btrfs through the kernel, or exFAT through FUSE. Each
// attachment takes a loop device of its own.
class LoopDisk {
 public:
  enum Kind { kExt4, kExfat, kBtrfs, kXfs };

  explicit LoopDisk(std::string image, Kind kind = kExt4) : image_(std::move(image)), kind_(kind) {}
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  // Makes the file system and mounts it; an empty message when it is
  // mounted, else why not (the tests that need it skip with it).
  std::string Make(const std::string& target);
  // Attaches the image on a free loop device and mounts it; the device
  // before is detached only afterwards, so the new one differs from it.
  std::string Mount(const std::string& target);
  void Unmount();

 private:
  void Detach();
  std::string image_;
  Kind kind_;
  std::string device_;
  std::string target_;
};

}  // namespace testsupport
