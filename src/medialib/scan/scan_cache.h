#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "media/domain/directory_stats.h"
#include "medialib/scan/scan_result.h"
#include "util/timefmt.h"

namespace medialib::scan {

// What one pass saw of a library: the walk and the catalogue's statistics.
struct DirectoryScanCache {
  std::string DirectoryPath;
  int64_t FileSystemCount = 0;
  util::SysTime FileSystemDirTime{};
  uint64_t FileSystemDigest = 0;  // WalkDigest of the walk
  int64_t DatabaseCount = 0;
  util::SysTime DatabaseTime{};  // zero when the catalogue had no row
  util::SysTime LastScanTime{};
};

// The memory of the previous pass per library, which lets a pass end early
// when neither the folder nor the catalogue changed. In the process only.
class ScanCacheManager {
 public:
  std::optional<DirectoryScanCache> GetDirectoryCache(const std::string& user_id, const std::string& path) const;
  void SetDirectoryCache(const std::string& user_id, const std::string& path, DirectoryScanCache entry);
  // True when an entry exists and the video count, the newest entry time,
  // the digest of the walked files, the row count and the newest row
  // update all equal the entry's.
  bool ShouldSkipDirectoryScan(const std::string& user_id, const std::string& path, const ScanResult& result,
                               const media::domain::DirectoryStats& stats) const;
  // Records what this pass saw, stamped now.
  void UpdateDirectoryCache(const std::string& user_id, const std::string& path, const ScanResult& result,
                            const media::domain::DirectoryStats& stats);
  void ClearCache();

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, DirectoryScanCache> entries_;
};

}  // namespace medialib::scan
