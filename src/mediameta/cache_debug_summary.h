#pragma once

#include <string>
#include <vector>

#include "util/json.h"
#include "util/timefmt.h"

namespace mediameta {

// Counts of one provider method within a cache-debug recording.
struct CacheDebugEntrySummary {
  std::string Entry;
  std::string Result;
  int RequestCount = 0;
  int HitCount = 0;
  int MissCount = 0;
};

// Counts of one cached TMDB resource within a cache-debug recording.
struct CacheDebugResourceSummary {
  std::string Resource;
  std::string Result;
  int HitCount = 0;
  int MissCount = 0;
};

// What one cache-debug recording saw: requests, hits and misses in total, by
// provider method and by resource (both sorted by name).
struct CacheDebugSummary {
  util::SysTime StartedAt;
  util::SysTime StoppedAt;
  std::string Result;
  int RequestCount = 0;
  int HitCount = 0;
  int MissCount = 0;
  std::vector<CacheDebugEntrySummary> Entries;
  std::vector<CacheDebugResourceSummary> Resources;
};

// "all_hit", "all_miss", "partial_hit" or "no_cache_event".
std::string cacheDebugResult(int hits, int misses);
// RFC 3339; the unset time (no recording started) reads 0001-01-01T00:00:00Z.
std::string formatCacheDebugTime(util::SysTime t);

void to_json(util::Json& j, const CacheDebugEntrySummary& entry);
void to_json(util::Json& j, const CacheDebugResourceSummary& resource);
void to_json(util::Json& j, const CacheDebugSummary& summary);

}  // namespace mediameta
