#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace medialib::app {

// One mount of this process's mount table: its id (as statx reports it),
// the file system's device, the folder of that file system it shows, and
// where it is mounted.
struct MountEntry {
  uint64_t Id = 0;
  std::string Device;  // "major:minor"
  std::string Root;    // from the file system's root, "/" for all of it
  std::string MountPoint;

  bool operator==(const MountEntry&) const = default;
};

// A line of /proc/self/mountinfo, its paths unescaped; none when malformed.
std::optional<MountEntry> ParseMountInfoLine(std::string_view line);

// This process's mount table; empty when it cannot be read.
std::vector<MountEntry> ReadMountTable();

}  // namespace medialib::app
