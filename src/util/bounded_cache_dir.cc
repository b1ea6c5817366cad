/*
 * Tracks the size and recency of one folder's files with a list of names, a map whose entries
 * point into that list and a running byte total, with one mutex over them. The folder is scanned
 * on the first Used or Added, not at construction. Methods ending in Locked expect the caller to
 * hold the mutex. Only Added evicts, so after a scan or a Used the total may exceed the limit
 * until the next Added.
 */
#include "util/bounded_cache_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "util/config.h"
#include "util/text.h"

namespace util {
namespace {
namespace bounded_cache_dir_cc {

// Uses lstat, so a symbolic link is not counted as the file it points to; a missing path also
// gives none.
std::optional<struct stat> RegularFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st;
}

bool Temporary(std::string_view name) { return name.ends_with(".tmp"); }

}  // namespace bounded_cache_dir_cc
}  // namespace

uint64_t BoundedCacheDir::MaxBytesFromEnv(const char* name, uint64_t def) {
  // The lower bound of 1 sends 0 and negative numbers to the default, and keeps the cast to
  // unsigned exact.
  std::optional<int64_t> bytes = WholeNumberFromEnv(name, 1, std::numeric_limits<int64_t>::max());
  return bytes ? static_cast<uint64_t>(*bytes) : def;
}

void BoundedCacheDir::Used(const std::string& name) {
  std::lock_guard lock(mu_);
  LoadLocked();
  std::string path = dir_ + "/" + name;
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    // Splicing moves the node itself, so the iterator kept in the entry stays valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
  } else if (auto st = bounded_cache_dir_cc::RegularFile(path)) {
    PutLocked(name, static_cast<uint64_t>(st->st_size));  // written by another process
  } else {
    return;
  }
  // Sets the access time, by which LoadLocked sorts, and leaves the modification time alone.
  const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
  (void)::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void BoundedCacheDir::Added(const std::string& name) {
  std::lock_guard lock(mu_);
  LoadLocked();
  auto st = bounded_cache_dir_cc::RegularFile(dir_ + "/" + name);
  if (!st) return EraseLocked(name);
  PutLocked(name, static_cast<uint64_t>(st->st_size));
  // The new file sits in front, so finding it at the back means it is alone: a single file above
  // the limit stays. With a limit of 100 and files of 60 (oldest), 30 and 50 (new), removing the
  // 60 leaves 80 and ends the loop.
  while (bytes_ > max_bytes_ && uses_.back() != name) {
    std::string oldest = uses_.back();
    (void)::unlink((dir_ + "/" + oldest).c_str());
    EraseLocked(oldest);
  }
}

void BoundedCacheDir::Removed(const std::string& name) {
  std::lock_guard lock(mu_);
  EraseLocked(name);
}

void BoundedCacheDir::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
  // Makes the next Used or Added scan the folder again.
  loaded_ = false;
}

// The files already in the folder, in the order of their last use.
void BoundedCacheDir::LoadLocked() {
  if (loaded_) return;
  // Set before opendir, so a folder that cannot be opened counts as empty and is not retried until
  // Clear.
  loaded_ = true;
  DIR* dir = ::opendir(dir_.c_str());
  if (dir == nullptr) return;
  struct Found {
    struct timespec atime;
    std::string name;
    uint64_t size;
  };
  std::vector<Found> found;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || bounded_cache_dir_cc::Temporary(name)) continue;
    if (auto st = bounded_cache_dir_cc::RegularFile(dir_ + "/" + name)) {
      found.push_back({st->st_atim, std::move(name), static_cast<uint64_t>(st->st_size)});
    }
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::pair(a.atime.tv_sec, a.atime.tv_nsec) < std::pair(b.atime.tv_sec, b.atime.tv_nsec);
  });
  // Oldest first, because PutLocked puts each name in front of those before it.
  for (const Found& f : found) PutLocked(f.name, f.size);
}

void BoundedCacheDir::PutLocked(const std::string& name, uint64_t size) {
  // Dropping the old entry first keeps a rewritten file from counting twice: 40 bytes rewritten as
  // 50 add 10.
  EraseLocked(name);
  uses_.push_front(name);
  entries_[name] = Entry{size, uses_.begin()};
  bytes_ += size;
}

void BoundedCacheDir::EraseLocked(const std::string& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  bytes_ -= it->second.size;
  uses_.erase(it->second.use);
  entries_.erase(it);
}

}  // namespace util
