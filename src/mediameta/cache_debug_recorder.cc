/*
 * Counts the cache hits and misses of single provider calls and adds them up into one recording
 * that can be started and stopped. A call gets its own request recorder from NewRequest, stamped
 * with the current session number; its events are counted there under its own lock, and
 * FinishRequest copies the counts and merges them into the current window. Start has to come
 * before the calls to be counted, since a recorder handed out while recording is off stays
 * inactive for its whole life. Stop turns the window into a summary, which can then be written to
 * the log.
 */
#include "mediameta/cache_debug_recorder.h"

#include <chrono>

#include "logging/logger_manager.h"

namespace mediameta {

void cacheDebugRequestRecorder::Record(const tmdb::CacheEvent& event) {
  // active_ is const, so it can be read before taking the lock, and calls outside a recording cost
  // next to nothing.
  if (!active_) return;
  std::lock_guard lock(mu_);
  if (event.Type == "hit") {
    ++hitCount_;
    ++resources_[event.Resource].hitCount;
  } else if (event.Type == "miss") {
    ++missCount_;
    ++resources_[event.Resource].missCount;
  }
}

cacheDebugRequestSnapshot cacheDebugRequestRecorder::Snapshot() const {
  // Events may still arrive from another thread, so the totals and the map are copied under one
  // lock to agree with each other.
  std::lock_guard lock(mu_);
  return {active_, sessionID_, entry_, hitCount_, missCount_, resources_};
}

// The window has no lock of its own; the recorder calls it with mu_ held.
void cacheDebugWindow::Record(const cacheDebugRequestSnapshot& snapshot) {
  ++requestCount;
  hitCount += snapshot.hitCount;
  missCount += snapshot.missCount;
  cacheDebugEntryCounter& entry = entries[snapshot.entry];
  // A call without a single cache event still counts as a request.
  ++entry.requestCount;
  entry.hitCount += snapshot.hitCount;
  entry.missCount += snapshot.missCount;
  for (const auto& [name, counter] : snapshot.resources) {
    resources[name].hitCount += counter.hitCount;
    resources[name].missCount += counter.missCount;
  }
}

CacheDebugSummary cacheDebugWindow::Summary(util::SysTime stop) const {
  CacheDebugSummary summary{.StartedAt = startedAt,
                            .StoppedAt = stop,
                            .Result = cacheDebugResult(hitCount, missCount),
                            .RequestCount = requestCount,
                            .HitCount = hitCount,
                            .MissCount = missCount};
  for (const auto& [name, c] : entries) {
    summary.Entries.push_back(
        {name, cacheDebugResult(c.hitCount, c.missCount), c.requestCount, c.hitCount, c.missCount});
  }
  for (const auto& [name, c] : resources) {
    summary.Resources.push_back({name, cacheDebugResult(c.hitCount, c.missCount), c.hitCount, c.missCount});
  }
  return summary;
}

void cacheDebugRecorder::Start() {
  std::lock_guard lock(mu_);
  enabled_ = true;
  // The new number shuts out calls from the earlier recording: one stamped 1 no longer matches
  // once this makes it 2.
  ++sessionID_;
  current_ = cacheDebugWindow{.startedAt = std::chrono::system_clock::now()};
}

CacheDebugSummary cacheDebugRecorder::Stop(util::SysTime now) {
  std::lock_guard lock(mu_);
  enabled_ = false;
  CacheDebugSummary summary = current_.Summary(now);
  // The summary is taken before this reset, so a second Stop without a Start returns zero counts
  // and an unset start time.
  current_ = cacheDebugWindow{};
  return summary;
}

std::shared_ptr<cacheDebugRequestRecorder> cacheDebugRecorder::NewRequest(std::string entry) {
  std::lock_guard lock(mu_);
  return std::make_shared<cacheDebugRequestRecorder>(enabled_, sessionID_, std::move(entry));
}

void cacheDebugRecorder::FinishRequest(const cacheDebugRequestRecorder& request) {
  // The copy is made before mu_ is taken, so the two locks are never held together; events after
  // this point miss the summary.
  cacheDebugRequestSnapshot snapshot = request.Snapshot();
  if (!snapshot.active) return;
  std::lock_guard lock(mu_);
  if (enabled_ && snapshot.sessionID == sessionID_) current_.Record(snapshot);
}

void logCacheDebugSummary(const CacheDebugSummary& s) {
  logging::Entry log = logging::LoggerManager::GetInstance().GetLogger("media", {"mediameta"});
  log.Debugf("tmdb cache debug summary: result={} request={} hit={} miss={} started_at={} stopped_at={}", s.Result,
             s.RequestCount, s.HitCount, s.MissCount, formatCacheDebugTime(s.StartedAt),
             formatCacheDebugTime(s.StoppedAt));
  for (const CacheDebugEntrySummary& e : s.Entries) {
    log.Debugf("tmdb cache debug entry: entry={} result={} request={} hit={} miss={}", e.Entry, e.Result,
               e.RequestCount, e.HitCount, e.MissCount);
  }
  for (const CacheDebugResourceSummary& r : s.Resources) {
    log.Debugf("tmdb cache debug resource: resource={} result={} hit={} miss={}", r.Resource, r.Result, r.HitCount,
               r.MissCount);
  }
}

}  // namespace mediameta
