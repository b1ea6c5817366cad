#pragma once

#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/logger.h"

namespace logging {

struct LogEntry {
  std::chrono::system_clock::time_point Time;
  ::logging::Level Level;
  std::string Message;  // outside texts in it escaped
};

class LogCollector;
using LogCollectorOption = std::function<void(LogCollector&)>;

// The entry through which the summary is written (a fresh main logger entry
// otherwise).
LogCollectorOption WithLogger(Entry logger);

// Gathers the messages of one run of a long activity and writes them, when
// the run ends, as one framed event with the elapsed time. Thread-safe.
class LogCollector {
 public:
  // Also gives the main logger plain lines with timestamps to the second.
  explicit LogCollector(std::string title, const std::vector<LogCollectorOption>& options = {});

  // Buffers the formatted message; beyond 999 messages the oldest is dropped.
  // The format is the caller's own and may hold line feeds, which the
  // summary keeps as lines; the texts put into it are escaped, laid-out
  // texts (Escaped) excepted.
  template <typename... Args>
  void Collect(Level level, fmt::format_string<Args...> format, Args&&... args) {
    Add(level, fmt::vformat(static_cast<fmt::string_view>(format), fmt::make_format_args(EscapeArg(args)...)));
  }
  template <typename... Args>
  void Debugf(fmt::format_string<Args...> format, Args&&... args) {
    Collect(Level::kDebug, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Infof(fmt::format_string<Args...> format, Args&&... args) {
    Collect(Level::kInfo, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Warnf(fmt::format_string<Args...> format, Args&&... args) {
    Collect(Level::kWarning, format, std::forward<Args>(args)...);
  }

  void SetShouldPrintOnFlush(bool print);
  // With `print` and buffered messages: logs "<title>完成" with the messages
  // and "耗时: ", at error level when an error was collected, else warning
  // when a warning was, else info; then empties the buffer and restarts the
  // clock. Otherwise nothing changes.
  void Flush(bool print);
  void FlushAuto();

 private:
  friend LogCollectorOption WithLogger(Entry logger);

  void Add(Level level, std::string message);

  static constexpr size_t kMaxEntries = 999;

  const std::string title_;
  std::optional<Entry> logger_;
  std::mutex mu_;
  std::deque<LogEntry> entries_;
  std::chrono::steady_clock::time_point start_time_;
  bool should_print_on_flush_ = true;
};

}  // namespace logging
