#pragma once

#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace util {

using SysTime = std::chrono::system_clock::time_point;

// RFC 3339 with up to nine fraction digits (trailing zeros dropped) and the
// local offset, or "Z" when `utc` is set or the local zone is UTC.
std::string FormatRFC3339(SysTime t, bool utc = false);
// A file-system time (st_mtim and the like) at full precision.
SysTime TimeFromTimespec(const struct timespec& ts);
// Parses an RFC 3339 time with any fraction and a "Z" or numeric offset.
std::optional<SysTime> ParseRFC3339(std::string_view text);

}  // namespace util
