#pragma once

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "logging/escape.h"
#include "logging/level.h"

namespace spdlog {
class logger;
}

namespace logging {

using FieldValue = std::variant<bool, int64_t, uint64_t, double, std::string>;

struct Field {
  std::string name;
  FieldValue value;
};

// One log call on its way to the output; hooks may rewrite it.
struct Record {
  Level level;
  std::string message;
  std::vector<Field> fields;
  std::source_location where;
  // The message's outside parts are escaped already; otherwise the whole
  // message is escaped when it is written.
  bool escaped = false;

  const Field* Find(std::string_view name) const;
  void Remove(std::string_view name);
};

// Runs on every record of a logger, in the order the hooks were added,
// after the message is set and before the record is written.
class Hook {
 public:
  virtual ~Hook() = default;
  virtual void Fire(Record& record) = 0;
};

struct LoggerOptions {
  bool to_stdout = false;
  // strftime-like layout of the timestamp, spdlog flags ("%Y-%m-%d %H:%M:%S.%e").
  std::string time_layout = "%Y-%m-%d %H:%M:%S.%e";
  bool report_caller = false;
  bool force_colors = false;
  Level level = Level::kInfo;
};

// A leveled text logger writing to standard output or standard error.
// Thread-safe; the level can change at any time.
class Logger {
 public:
  explicit Logger(LoggerOptions options);
  ~Logger();

  Level level() const { return level_.load(std::memory_order_relaxed); }
  void SetLevel(Level level) { level_.store(level, std::memory_order_relaxed); }
  bool Enabled(Level level) const { return level <= this->level(); }

  void AddHook(std::shared_ptr<Hook> hook);
  void SetHooks(std::vector<std::shared_ptr<Hook>> hooks);
  // Replaces the output settings; hooks and level are kept.
  void Reconfigure(LoggerOptions options);
  LoggerOptions options() const;
  void Write(Record record);
  void Flush();

 private:
  std::atomic<Level> level_;
  mutable std::shared_mutex mu_;
  LoggerOptions options_;
  std::shared_ptr<spdlog::logger> out_;
  std::vector<std::shared_ptr<Hook>> hooks_;
};

// A format string that also records where the log call was made.
template <typename... Args>
struct FormatString {
  template <typename S>
  consteval FormatString(const S& s, std::source_location where = std::source_location::current())  // NOLINT
      : fmt(s), where(where) {}
  fmt::format_string<Args...> fmt;
  std::source_location where;
};

// A logger together with a set of named fields. Cheap to copy; any thread
// may use it.
class Entry {
 public:
  Entry() = default;
  explicit Entry(std::shared_ptr<Logger> logger) : logger_(std::move(logger)) {}

  Entry WithField(std::string name, FieldValue value) const;
  const std::vector<Field>& fields() const { return fields_; }
  Logger* logger() const { return logger_.get(); }
  bool Enabled(Level level) const { return logger_ && logger_->Enabled(level); }

  // Writes the message on one line (its control characters escaped); at
  // fatal level the process then ends with status 1.
  void Log(Level level, std::string message, std::source_location where = std::source_location::current()) const;

  // The format text is the caller's own and may hold line feeds; the texts
  // put into it are escaped.
  template <typename... Args>
  void Logf(Level level, FormatString<std::type_identity_t<Args>...> f, Args&&... args) const {
    if (Enabled(level) || level <= Level::kFatal) {
      Emit(level, fmt::vformat(static_cast<fmt::string_view>(f.fmt), fmt::make_format_args(EscapeArg(args)...)),
           f.where, true);
    }
  }
  template <typename... Args>
  void Debugf(FormatString<std::type_identity_t<Args>...> f, Args&&... args) const {
    Logf<Args...>(Level::kDebug, f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Infof(FormatString<std::type_identity_t<Args>...> f, Args&&... args) const {
    Logf<Args...>(Level::kInfo, f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Warnf(FormatString<std::type_identity_t<Args>...> f, Args&&... args) const {
    Logf<Args...>(Level::kWarning, f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Errorf(FormatString<std::type_identity_t<Args>...> f, Args&&... args) const {
    Logf<Args...>(Level::kError, f, std::forward<Args>(args)...);
  }

 private:
  void Emit(Level level, std::string message, std::source_location where, bool escaped) const;

  std::shared_ptr<Logger> logger_;
  std::vector<Field> fields_;
};

// The text of a field value: numbers in decimal, true/false, texts unchanged.
std::string FieldText(const FieldValue& value);

}  // namespace logging
