#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "medialib/scan/scan_result.h"
#include "util/error.h"
#include "util/timefmt.h"

namespace medialib::scan {

// One file whose catalogue items failed to build.
struct MetaFailureRecord {
  std::string Path;  // relative to the user's home
  std::string LastError;
  int64_t FailCount = 0;
  util::SysTime FirstFailedAt{};
  util::SysTime LastFailedAt{};
  WalkedFile File;  // the file as walked by the pass of the latest failure
  // When a pass tries the file again though it did not change: set for a
  // failure that TMDB's answer caused rather than the file.
  std::optional<util::SysTime> RetryAt;
  // The file took ffprobe past one of its bounds, and would again: a scan
  // request keeps the record, so that only a change of the file or the
  // record's removal has it probed again.
  bool PastProbeBound = false;
};

// How long a file that failed because of TMDB's answer waits before a pass
// tries it again: ZEQ_MOVIE_ANSWER_RETRY_SECONDS when it is a whole number
// from 1 to kMaxAnswerRetryDelay, else a day.
inline constexpr std::chrono::seconds kDefaultAnswerRetryDelay = std::chrono::hours(24);
inline constexpr std::chrono::seconds kMaxAnswerRetryDelay = std::chrono::hours(24 * 3650);
std::chrono::seconds AnswerRetryDelayFromEnv();

// Files whose items failed to build, so that passes do not retry them
// every time they walk them unchanged. In the process only; one record per
// path.
class MetaFailureRegistry {
 public:
  void RecordFailure(const std::string& path, const util::Error& error, util::SysTime at, const WalkedFile& file,
                     std::optional<util::SysTime> retry_at = std::nullopt);
  // Whether the file failed as it is walked now: a file whose size or times
  // changed since (completed, replaced, made readable), or whose RetryAt
  // has come, is tried again.
  bool IsFailed(const std::string& path, const WalkedFile& file) const;
  // The paths whose RetryAt has come, ascending byte order.
  std::vector<std::string> RetryDue() const;
  // True when there was a record.
  bool Remove(const std::string& path);
  // Drops the records that `drop` holds true; their number.
  int RemoveIf(const std::function<bool(const MetaFailureRecord&)>& drop);
  // The number of records dropped.
  int Clear();
  // Copies of every record by path, ascending byte order.
  std::vector<MetaFailureRecord> List() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, MetaFailureRecord> records_;
};

// One line per record, in the given order: "path=... fail_count=N
// first_failed_at=<RFC 3339 to the second> last_failed_at=... error=...".
std::vector<std::string> FormatMetaFailureRecords(const std::vector<MetaFailureRecord>& records);

}  // namespace medialib::scan
