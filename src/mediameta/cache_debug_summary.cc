/*
 * Puts a hit and miss count into words and writes the summary of a recording as JSON.
 */
#include "mediameta/cache_debug_summary.h"

namespace mediameta {

std::string cacheDebugResult(int hits, int misses) {
  // Both counts matter: 3 hits and 0 misses give all_hit, 3 and 1 give partial_hit, 0 and 0 fall
  // through to the last line.
  if (hits > 0 && misses == 0) return "all_hit";
  if (hits == 0 && misses > 0) return "all_miss";
  if (hits > 0 && misses > 0) return "partial_hit";
  return "no_cache_event";
}

std::string formatCacheDebugTime(util::SysTime t) {
  // The default time marks a recording that was never started, and a fixed text keeps it from
  // reading as a real date.
  if (t == util::SysTime{}) return "0001-01-01T00:00:00Z";
  return util::FormatRFC3339(t);
}

void to_json(util::Json& j, const CacheDebugEntrySummary& e) {
  j = util::Json{{"entry", e.Entry},
                 {"result", e.Result},
                 {"requestCount", e.RequestCount},
                 {"hitCount", e.HitCount},
                 {"missCount", e.MissCount}};
}

void to_json(util::Json& j, const CacheDebugResourceSummary& r) {
  j = util::Json{{"resource", r.Resource}, {"result", r.Result}, {"hitCount", r.HitCount}, {"missCount", r.MissCount}};
}

void to_json(util::Json& j, const CacheDebugSummary& s) {
  j = util::Json{{"startedAt", formatCacheDebugTime(s.StartedAt)},
                 {"stoppedAt", formatCacheDebugTime(s.StoppedAt)},
                 {"result", s.Result},
                 {"requestCount", s.RequestCount},
                 {"hitCount", s.HitCount},
                 {"missCount", s.MissCount}};
  // An empty list leaves its key out instead of writing an empty array.
  if (!s.Entries.empty()) j["entries"] = s.Entries;
  if (!s.Resources.empty()) j["resources"] = s.Resources;
}

}  // namespace mediameta
