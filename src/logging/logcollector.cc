/*
 * Buffers the messages of a run and logs them as one event on Flush. Collect escapes the arguments
 * before Add stores the text, so Flush can pass the lines on as laid out.
 */
#include "logging/logcollector.h"

#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace logging {

LogCollectorOption WithLogger(Entry logger) {
  return [logger = std::move(logger)](LogCollector& c) { c.logger_ = logger; };
}

LogCollector::LogCollector(std::string title, const std::vector<LogCollectorOption>& options)
    : title_(std::move(title)), start_time_(std::chrono::steady_clock::now()) {
  auto main = MainLogger();
  LoggerOptions plain = main->options();
  plain.time_layout = "%Y-%m-%d %H:%M:%S";
  plain.force_colors = false;
  // This changes the shared main logger, so its other users are affected too.
  main->Reconfigure(plain);
  for (const auto& option : options) option(*this);
}

void LogCollector::Add(Level level, std::string message) {
  std::lock_guard lock(mu_);
  // Makes room first, so the buffer never exceeds kMaxEntries.
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  entries_.push_back({std::chrono::system_clock::now(), level, std::move(message)});
}

void LogCollector::SetShouldPrintOnFlush(bool print) {
  std::lock_guard lock(mu_);
  should_print_on_flush_ = print;
}

void LogCollector::Flush(bool print) {
  if (!print) return;
  std::lock_guard lock(mu_);
  if (entries_.empty()) return;
  std::vector<Escaped> lines;
  lines.reserve(entries_.size() + 1);
  Level level = Level::kInfo;
  for (const LogEntry& e : entries_) {
    lines.emplace_back(e.Message);
    // An error sticks: warning, error, warning ends as error.
    if (e.Level == Level::kError) {
      level = Level::kError;
    } else if (e.Level == Level::kWarning && level != Level::kError) {
      level = Level::kWarning;
    }
  }
  lines.emplace_back(eventlog::DurationField(start_time_));
  eventlog::LogLaidOut(logger_ ? *logger_ : GetInstance(), level, title_ + "完成", std::move(lines));
  start_time_ = std::chrono::steady_clock::now();
  entries_.clear();
}

void LogCollector::FlushAuto() {
  bool print;
  {
    // The lock ends before Flush, which takes the same non-recursive mutex and would otherwise
    // deadlock.
    std::lock_guard lock(mu_);
    print = should_print_on_flush_;
  }
  Flush(print);
}

}  // namespace logging
