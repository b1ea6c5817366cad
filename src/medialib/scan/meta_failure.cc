/*
 * Remembers in memory which files failed to build and decides whether a pass may skip them. A
 * failure is stored with the file as walked, and a later pass asks with its own walk: an equal
 * file stays failed until its retry time comes. One shared mutex guards the map; readers share it,
 * writers hold it alone.
 */
#include "medialib/scan/meta_failure.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>

#include "mediaprobe/ffprobe/probe_error.h"
#include "util/config.h"

namespace medialib::scan {
namespace {
namespace meta_failure_cc {

std::string SecondsText(util::SysTime t) { return util::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(t)); }

// A record without RetryAt is never due; one whose time equals `now` already is.
bool Due(const MetaFailureRecord& record, util::SysTime now) { return record.RetryAt && *record.RetryAt <= now; }

}  // namespace meta_failure_cc
}  // namespace

std::chrono::seconds AnswerRetryDelayFromEnv() {
  auto seconds = util::WholeNumberFromEnv("ZEQ_MOVIE_ANSWER_RETRY_SECONDS", 1, kMaxAnswerRetryDelay.count());
  return seconds ? std::chrono::seconds(*seconds) : kDefaultAnswerRetryDelay;
}

void MetaFailureRegistry::RecordFailure(const std::string& path, const util::Error& error, util::SysTime at,
                                        const WalkedFile& file, std::optional<util::SysTime> retry_at) {
  std::unique_lock lock(mu_);
  // An existing record is kept, so FirstFailedAt survives repeats while FailCount goes from 1 to 2
  // and the other fields take the latest failure's values.
  auto [it, created] = records_.try_emplace(path);
  MetaFailureRecord& record = it->second;
  if (created) {
    record.Path = path;
    record.FirstFailedAt = at;
  }
  record.LastError = error.message();
  ++record.FailCount;
  record.LastFailedAt = at;
  record.File = file;
  // Assigned even when empty: a later failure without a retry time cancels the earlier one's.
  record.RetryAt = retry_at;
  record.PastProbeBound = mediaprobe::ffprobe::IsPastProbeBound(error);
}

bool MetaFailureRegistry::IsFailed(const std::string& path, const WalkedFile& file) const {
  std::shared_lock lock(mu_);
  auto it = records_.find(path);
  // A due record is passed over, not erased, so another failure goes on counting from it.
  return it != records_.end() && it->second.File == file &&
         !meta_failure_cc::Due(it->second, std::chrono::system_clock::now());
}

std::vector<std::string> MetaFailureRegistry::RetryDue() const {
  const util::SysTime now = std::chrono::system_clock::now();
  std::vector<std::string> paths;
  std::shared_lock lock(mu_);
  for (const auto& [path, record] : records_) {
    if (meta_failure_cc::Due(record, now)) paths.push_back(path);
  }
  return paths;
}

bool MetaFailureRegistry::Remove(const std::string& path) {
  std::unique_lock lock(mu_);
  return records_.erase(path) > 0;
}

int MetaFailureRegistry::RemoveIf(const std::function<bool(const MetaFailureRecord&)>& drop) {
  std::unique_lock lock(mu_);
  // `drop` runs under the exclusive lock and must not call back into this registry, whose mutex is
  // not recursive.
  return static_cast<int>(std::erase_if(records_, [&](const auto& entry) { return drop(entry.second); }));
}

int MetaFailureRegistry::Clear() {
  std::unique_lock lock(mu_);
  // Counted under the same lock as the clearing, so no record added in between is lost uncounted.
  int count = static_cast<int>(records_.size());
  records_.clear();
  return count;
}

std::vector<MetaFailureRecord> MetaFailureRegistry::List() const {
  std::shared_lock lock(mu_);
  std::vector<MetaFailureRecord> records;
  records.reserve(records_.size());
  for (const auto& [path, record] : records_) records.push_back(record);  // std::map keeps byte order
  return records;
}

std::vector<std::string> FormatMetaFailureRecords(const std::vector<MetaFailureRecord>& records) {
  std::vector<std::string> lines;
  lines.reserve(records.size());
  for (const MetaFailureRecord& r : records) {
    lines.push_back(fmt::format("path={} fail_count={} first_failed_at={} last_failed_at={} error={}", r.Path,
                                r.FailCount, meta_failure_cc::SecondsText(r.FirstFailedAt),
                                meta_failure_cc::SecondsText(r.LastFailedAt), r.LastError));
  }
  return lines;
}

}  // namespace medialib::scan
