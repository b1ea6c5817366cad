#pragma once

#include <cstdint>
#include <string>

#include "util/timefmt.h"

namespace media::domain {

// A new file as the walk that found it read it: its path relative to the
// home, size, modification time, device and inode. Its items take these
// facts instead of reading them again.
struct FoundFile {
  std::string Path;
  int64_t Size = 0;
  util::SysTime ModTime{};
  int64_t Device = 0;
  int64_t Inode = 0;
};

}  // namespace media::domain
