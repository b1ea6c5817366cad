#pragma once

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "logging/logger.h"
#include "util/integral.h"

namespace logging::eventlog {

// A framed event: a line feed, a rule of twelve dashes, "事件: " and the
// title, one line per detail, and the rule again.
std::string Format(std::string_view title, const std::vector<std::string>& lines);

// Logs a framed event through `entry`; the hook below leaves it as it is.
void Log(const Entry& entry, Level level, std::string_view title, std::vector<std::string> lines = {},
         std::source_location where = std::source_location::current());
void Info(const Entry& entry, std::string_view title, std::vector<std::string> lines = {},
          std::source_location where = std::source_location::current());
void Warn(const Entry& entry, std::string_view title, std::vector<std::string> lines = {},
          std::source_location where = std::source_location::current());
void Error(const Entry& entry, std::string_view title, std::vector<std::string> lines = {},
           std::source_location where = std::source_location::current());
// As Log, for details whose outside values were escaped when they were
// laid out: a detail's line feeds are its own lines.
void LogLaidOut(const Entry& entry, Level level, std::string_view title, const std::vector<Escaped>& lines,
                std::source_location where = std::source_location::current());

// "name: value" with the value in its plain text form.
std::string Field(std::string_view name, const FieldValue& value);
template <util::NonBoolIntegral T>
std::string Field(std::string_view name, T value) {
  if constexpr (std::is_signed_v<T>) {
    return Field(name, FieldValue(static_cast<int64_t>(value)));
  } else {
    return Field(name, FieldValue(static_cast<uint64_t>(value)));
  }
}
inline std::string Field(std::string_view name, const char* value) {
  return Field(name, FieldValue(std::string(value)));
}
inline std::string Field(std::string_view name, std::string_view value) {
  return Field(name, FieldValue(std::string(value)));
}

// "耗时: " and the time since `start` ("1m30s").
std::string DurationField(std::chrono::steady_clock::time_point start);

// Frames every plain message of the logger that carries it; a message already
// framed by Log keeps its frame and loses only the marker field.
class BlockHook : public Hook {
 public:
  void Fire(Record& record) override;
};

// Drops the marker of framed events on a logger that frames nothing itself.
class MarkerHook : public Hook {
 public:
  void Fire(Record& record) override;
};

inline constexpr char kFormattedField[] = "eventlog_formatted";

}  // namespace logging::eventlog
