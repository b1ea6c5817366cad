#pragma once

#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "util/error.h"
#include "util/json.h"

namespace logging {

struct LoggerConfig {
  std::string Key;
  std::vector<std::string> Prefix;
};

struct LoggerInfo {
  std::string Key;
  std::vector<std::string> Prefix;
  std::string Level;
  std::vector<std::string> Prefixes;
};
void to_json(util::Json& j, const LoggerInfo& info);

// Module loggers on standard error, one per module key, created on first use.
// Their entries put "⚡key 👤prefixes: " in front of every message.
class LoggerManager {
 public:
  static LoggerManager& GetInstance();

  Entry GetLogger(const std::string& key, std::vector<std::string> prefixes = {});
  util::Status SetLevel(const std::string& key, std::string_view level);
  // Empty when no module logger exists yet.
  std::vector<LoggerInfo> GetAllLoggerInfos() const;

 private:
  struct ModuleLogger {
    std::shared_ptr<Logger> logger;
    std::set<std::string> prefixes;
  };

  LoggerManager() = default;

  mutable std::shared_mutex mu_;
  std::map<std::string, ModuleLogger> loggers_;
  std::map<std::string, LoggerConfig> configs_;
};

// "⚡media 👤42 mediameta" of {"media", "42", "mediameta"}.
std::string FormatPrefixWithIcons(const std::vector<std::string>& parts);

// Puts the entry's "prefix" field in front of the message and drops the field.
class PrefixHook : public Hook {
 public:
  void Fire(Record& record) override;
};

inline constexpr char kPrefixField[] = "prefix";

}  // namespace logging
