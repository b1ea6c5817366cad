#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace util {

// Keeps the files of one cache folder within a number of bytes: it knows
// each file's size and last use, and removes the least recently used first.
// Removal unlinks, so a reader that has the file open reads it to the end.
// Last uses are kept as the files' access times and so outlive a restart.
// Safe for any thread.
class BoundedCacheDir {
 public:
  BoundedCacheDir(std::string dir, uint64_t max_bytes) : dir_(std::move(dir)), max_bytes_(max_bytes) {}

  // The variable `name` as a whole number of bytes above 0, else `def`.
  static uint64_t MaxBytesFromEnv(const char* name, uint64_t def);

  // A read was served from the file `name` of the folder.
  void Used(const std::string& name);
  // The file `name` was written: it counts as just used, and the least
  // recently used other files are removed until the folder fits.
  void Added(const std::string& name);
  // The file `name` was removed by its owner.
  void Removed(const std::string& name);
  // The folder was emptied.
  void Clear();

  uint64_t max_bytes() const { return max_bytes_; }

 private:
  struct Entry {
    uint64_t size = 0;
    std::list<std::string>::iterator use;  // position in uses_
  };

  void LoadLocked();
  void PutLocked(const std::string& name, uint64_t size);
  void EraseLocked(const std::string& name);

  const std::string dir_;
  const uint64_t max_bytes_;
  std::mutex mu_;
  bool loaded_ = false;
  uint64_t bytes_ = 0;
  std::list<std::string> uses_;  // most recent first
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace util
