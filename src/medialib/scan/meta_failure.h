#pragma once

#include <map>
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
};

// Files whose items failed to build, so that passes do not retry them
// every time they walk them unchanged. In the process only; one record per
// path.
class MetaFailureRegistry {
 public:
  void RecordFailure(const std::string& path, const util::Error& error, util::SysTime at, const WalkedFile& file);
  // Whether the file failed as it is walked now: a file whose size or times
  // changed since (completed, replaced, made readable) is tried again.
  bool IsFailed(const std::string& path, const WalkedFile& file) const;
  // True when there was a record.
  bool Remove(const std::string& path);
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
