#pragma once

#include <cstdint>
#include <optional>

#include "util/json.h"
#include "util/timefmt.h"

namespace medialib::domain {

// The catalogue's view of one folder: how many of the user's rows lie below
// it (trashed rows included) and when the newest of them changed. The scan
// memory compares it between passes.
struct DirectoryStats {
  int64_t FileCount = 0;
  std::optional<util::SysTime> LastUpdate;  // absent when there is no row

  bool operator==(const DirectoryStats&) const = default;
};

void to_json(util::Json& j, const DirectoryStats& stats);

}  // namespace medialib::domain
