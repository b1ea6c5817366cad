#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "mediameta/cache_debug_summary.h"
#include "mediameta/tmdb/fetch_option.h"

namespace mediameta {

struct cacheDebugCounter {
  int hitCount = 0;
  int missCount = 0;
};

struct cacheDebugEntryCounter {
  int requestCount = 0;
  int hitCount = 0;
  int missCount = 0;
};

// A copy of one provider call's counts, taken under its lock.
struct cacheDebugRequestSnapshot {
  bool active = false;
  int64_t sessionID = 0;
  std::string entry;
  int hitCount = 0;
  int missCount = 0;
  std::map<std::string, cacheDebugCounter> resources;
};

// The cache hits and misses of one provider call. Events may arrive from
// the thread of a shared load after the call has returned.
class cacheDebugRequestRecorder {
 public:
  cacheDebugRequestRecorder(bool active, int64_t session_id, std::string entry)
      : active_(active), sessionID_(session_id), entry_(std::move(entry)) {}

  void Record(const tmdb::CacheEvent& event);
  cacheDebugRequestSnapshot Snapshot() const;

 private:
  mutable std::mutex mu_;
  const bool active_;
  const int64_t sessionID_;
  const std::string entry_;
  int hitCount_ = 0;
  int missCount_ = 0;
  std::map<std::string, cacheDebugCounter> resources_;
};

// The counts of the current recording.
struct cacheDebugWindow {
  util::SysTime startedAt{};
  int requestCount = 0;
  int hitCount = 0;
  int missCount = 0;
  std::map<std::string, cacheDebugEntryCounter> entries;
  std::map<std::string, cacheDebugCounter> resources;

  void Record(const cacheDebugRequestSnapshot& snapshot);
  CacheDebugSummary Summary(util::SysTime stop) const;
};

// Tells, for the provider calls between a start and a stop, which TMDB
// answers came from the response cache. One per process, for all users.
class cacheDebugRecorder {
 public:
  // A fresh recording; the running one is dropped without summary.
  void Start();
  CacheDebugSummary Stop(util::SysTime now);

  std::shared_ptr<cacheDebugRequestRecorder> NewRequest(std::string entry);
  // Merges the call's counts when it began and ends within one recording.
  void FinishRequest(const cacheDebugRequestRecorder& request);

 private:
  std::mutex mu_;
  bool enabled_ = false;
  int64_t sessionID_ = 0;
  cacheDebugWindow current_;
};

// Writes the summary to the "media" module logger at debug level.
void logCacheDebugSummary(const CacheDebugSummary& summary);

}  // namespace mediameta
