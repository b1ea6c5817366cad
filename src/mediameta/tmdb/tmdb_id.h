#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.h"

namespace mediameta::tmdb {

// The id trimmed as a decimal integer above 0 (a sign is accepted), else
// "invalid <kind> tmdb id: <id as given>".
util::Result<int64_t> parseTMDBID(std::string_view value, std::string_view kind);

}  // namespace mediameta::tmdb
