#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// A 64 KiB tmpfs mounted on a fresh folder and filled to the last byte by
// one file, so that writes below it fail with "No space left on device".
// Mounting needs the right to mount; unmounted on destruction.
class FullTmpfs {
 public:
  FullTmpfs();
  ~FullTmpfs();
  FullTmpfs(const FullTmpfs&) = delete;
  FullTmpfs& operator=(const FullTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }
  // Every file below the mount but the filler, folders not counted.
  std::vector<std::string> Files() const;
  // Removes the filler: the file system has room again.
  void MakeRoom() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
};

}  // namespace testsupport
