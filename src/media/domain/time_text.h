#pragma once

#include <optional>
#include <string>

#include "util/timefmt.h"

namespace media::domain {

// A time as the catalogue's records show it: RFC 3339 with up to nine
// fraction digits in the local zone; the empty text for the zero time.
std::string FormatTimeText(util::SysTime t);
// The same for a nullable time; the empty text when it is not set.
std::string FormatTimeText(const std::optional<util::SysTime>& t);

}  // namespace media::domain
