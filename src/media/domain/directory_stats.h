#pragma once

#include <cstdint>
#include <optional>

#include "util/json.h"
#include "util/timefmt.h"

namespace media::domain {

// The catalogue rows below a folder as the library scanner compares them
// between passes: their number and their latest change.
struct DirectoryStats {
  int64_t FileCount = 0;
  std::optional<util::SysTime> LastUpdate;
};

void to_json(util::Json& j, const DirectoryStats& s);

}  // namespace media::domain
