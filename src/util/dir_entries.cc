/*
 * Lists a folder in two passes: the names are first collected through a directory stream of its
 * own and sorted, then each is examined relative to the caller's descriptor.
 */
#include "util/dir_entries.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace util {

std::expected<std::vector<DirEntry>, int> ReadDirEntries(int dir) {
  // fdopendir takes the descriptor over: list through a copy of it.
  int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::unexpected(errno);
  struct Closer {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, Closer> handle(::fdopendir(copy));
  if (!handle) {
    // Saved first, since close may overwrite errno.
    int err = errno;
    ::close(copy);
    return std::unexpected(err);
  }
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  for (DirEntry& e : entries) {
    // An entry that vanished since the listing stays in the result with its errno.
    if (::fstatat(dir, e.Name.c_str(), &e.Stat, AT_SYMLINK_NOFOLLOW) != 0) e.StatError = errno;
  }
  return entries;
}

}  // namespace util
