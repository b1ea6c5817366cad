#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/json_record.h"
#include "util/timefmt.h"

namespace medialib::domain {

// What a library's runner is doing, stored as text in the status column.
using MediaLibraryStatus = std::string;

inline constexpr std::string_view kMediaLibraryStatusIdle = "Idle";
inline constexpr std::string_view kMediaLibraryStatusRunning = "Running";
inline constexpr std::string_view kMediaLibraryStatusError = "Error";
inline constexpr std::string_view kMediaLibraryStatusStopped = "Stopped";

// The pause between two passes of a library's runner, kept as JSON in the
// scan_setting column.
struct ScanSetting {
  int64_t ScanInterval = 0;  // seconds; 0 or less counts as the default

  bool operator==(const ScanSetting&) const = default;
};

inline constexpr int64_t kDefaultScanIntervalSeconds = 300;

util::Record<ScanSetting> DescribeRecord(util::TypeTag<ScanSetting>);

// One row of media_libraries: a folder of a user's home, relative to the
// home and normalised, that the user registered for scanning.
struct MediaLibrary {
  uint64_t ID = 0;
  util::SysTime CreatedAt{};
  util::SysTime UpdatedAt{};
  std::string UserID;
  std::string Name;
  std::string Path;
  MediaLibraryStatus Status;
  bool Disabled = false;
  std::optional<util::SysTime> LastChangeTime;
  domain::ScanSetting ScanSetting;
  uint64_t VideoCount = 0;  // not stored; filled when libraries are read
  std::string ErrorMessage;

  bool operator==(const MediaLibrary&) const = default;
};

// The record as the API shows it: the scan setting is never written and
// the path is left out when empty.
util::Record<MediaLibrary> DescribeRecord(util::TypeTag<MediaLibrary>);

}  // namespace medialib::domain
