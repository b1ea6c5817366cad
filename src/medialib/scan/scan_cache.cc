/*
 * Remembers, per user and library path, the figures of the last pass, so that the next pass can
 * tell whether anything differs. The skip test and the update derive their figures from the walk
 * and the statistics in the same way, and a change to one has to be made in the other. Lookups
 * share the mutex, while storing and clearing hold it alone.
 */
#include "medialib/scan/scan_cache.h"

#include <chrono>
#include <mutex>

#include "medialib/scan/walk_digest.h"

namespace medialib::scan {
namespace {
namespace scan_cache_cc {

// Two users with the same path keep separate entries: user "7" and "/Movies" give "7:/Movies".
std::string CacheKey(const std::string& user_id, const std::string& path) { return user_id + ":" + path; }

}  // namespace scan_cache_cc
}  // namespace

std::optional<DirectoryScanCache> ScanCacheManager::GetDirectoryCache(const std::string& user_id,
                                                                      const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = entries_.find(scan_cache_cc::CacheKey(user_id, path));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void ScanCacheManager::SetDirectoryCache(const std::string& user_id, const std::string& path,
                                         DirectoryScanCache entry) {
  std::unique_lock lock(mu_);
  entries_[scan_cache_cc::CacheKey(user_id, path)] = std::move(entry);
}

bool ScanCacheManager::ShouldSkipDirectoryScan(const std::string& user_id, const std::string& path,
                                               const ScanResult& result,
                                               const media::domain::DirectoryStats& stats) const {
  // Works on a copy, so the lock is released before the digest is computed. The digest comes last
  // in the chain, which computes it only when the counts and times already agree.
  auto entry = GetDirectoryCache(user_id, path);
  return entry && entry->FileSystemCount == static_cast<int64_t>(result.Files.size()) &&
         entry->FileSystemDirTime == result.DirLatestTime && entry->DatabaseCount == stats.FileCount &&
         entry->DatabaseTime == stats.LastUpdate.value_or(util::SysTime{}) &&
         entry->FileSystemDigest == WalkDigest(result);
}

void ScanCacheManager::UpdateDirectoryCache(const std::string& user_id, const std::string& path,
                                            const ScanResult& result, const media::domain::DirectoryStats& stats) {
  // Missing row times are stored as zero, as the skip test reads them, so a catalogue still
  // without rows compares equal.
  SetDirectoryCache(user_id, path,
                    DirectoryScanCache{path, static_cast<int64_t>(result.Files.size()), result.DirLatestTime,
                                       WalkDigest(result), stats.FileCount, stats.LastUpdate.value_or(util::SysTime{}),
                                       std::chrono::system_clock::now()});
}

void ScanCacheManager::ClearCache() {
  std::unique_lock lock(mu_);
  entries_.clear();
}

}  // namespace medialib::scan
