#pragma once

#include <string_view>

#include "util/error.h"

namespace logging {

// Log levels from the most severe. Panic aborts the current operation, fatal
// ends the process.
enum class Level { kPanic, kFatal, kError, kWarning, kInfo, kDebug, kTrace };

// "panic", "fatal", "error", "warning", "info", "debug", "trace".
std::string_view LevelName(Level level);
// Accepts the level names and "warn" in any letter case.
util::Result<Level> ParseLevel(std::string_view name);

}  // namespace logging
