#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>
#include <vector>

namespace util {

// One entry of a folder listing: its name and what fstatat says of it
// without following a link, or the errno when that failed.
struct DirEntry {
  std::string Name;
  struct stat Stat {};
  int StatError = 0;
};

// The entries of the open folder `dir` ("." and ".." left out) in ascending
// byte order of their names, each examined relative to `dir`. The errno of
// the listing on failure. `dir` stays open and unmoved.
std::expected<std::vector<DirEntry>, int> ReadDirEntries(int dir);

}  // namespace util
