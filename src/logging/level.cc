/*
 * Converts log levels to their names and back.
 */
#include "logging/level.h"

#include <array>
#include <string>

#include "util/text.h"

namespace logging {
namespace {
namespace level_cc {

// The order must match Level, since both functions use the enum value as an index: kWarning is 3,
// "warning".
constexpr std::array<std::string_view, 7> kNames = {"panic", "fatal", "error", "warning", "info", "debug", "trace"};

}  // namespace level_cc
}  // namespace

std::string_view LevelName(Level level) {
  // A negative value becomes a huge index here, so it too yields "unknown".
  auto index = static_cast<size_t>(level);
  return index < level_cc::kNames.size() ? level_cc::kNames[index] : "unknown";
}

util::Result<Level> ParseLevel(std::string_view name) {
  std::string lower = util::ToLower(name);
  if (lower == "warn") return Level::kWarning;
  for (size_t i = 0; i < level_cc::kNames.size(); ++i) {
    if (lower == level_cc::kNames[i]) return static_cast<Level>(i);
  }
  return util::Fail("not a valid log level: \"" + std::string(name) + "\"");
}

}  // namespace logging
