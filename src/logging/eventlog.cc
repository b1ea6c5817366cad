/*
 * Builds framed log events and keeps them from being framed twice. Log escapes each detail and
 * passes it to LogLaidOut, which builds the frame and marks the entry with kFormattedField. When
 * the record reaches a hook, BlockHook uses the marker to tell framed messages from plain ones,
 * and both hooks remove it from framed events.
 */
#include "logging/eventlog.h"

#include "logging/escape.h"
#include "util/duration.h"

namespace logging::eventlog {
namespace {
namespace eventlog_cc {

constexpr std::string_view kRule = "------------";

// The frame around details that are safe already.
std::string Frame(std::string_view title, const std::vector<Escaped>& lines) {
  std::string out;
  out.append("\n").append(kRule).append("\n事件: ").append(EscapeControls(title));
  for (const Escaped& line : lines) out.append("\n").append(line.text());
  out.append("\n").append(kRule);
  return out;
}

std::vector<Escaped> EscapeLines(const std::vector<std::string>& lines) {
  std::vector<Escaped> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.emplace_back(EscapeControls(line));
  return out;
}

}  // namespace eventlog_cc
}  // namespace

std::string Format(std::string_view title, const std::vector<std::string>& lines) {
  return eventlog_cc::Frame(title, eventlog_cc::EscapeLines(lines));
}

void Log(const Entry& entry, Level level, std::string_view title, std::vector<std::string> lines,
         std::source_location where) {
  LogLaidOut(entry, level, title, eventlog_cc::EscapeLines(lines), where);
}

void LogLaidOut(const Entry& entry, Level level, std::string_view title, const std::vector<Escaped>& lines,
                std::source_location where) {
  // Levels count up from kPanic at 0, so panic and fatal go on to Entry::Log even when disabled,
  // while the others stop before a frame is built.
  if (!entry.Enabled(level) && level > Level::kFatal) return;
  entry.WithField(kFormattedField, true).Log(level, eventlog_cc::Frame(title, lines), where);
}

void Info(const Entry& entry, std::string_view title, std::vector<std::string> lines, std::source_location where) {
  Log(entry, Level::kInfo, title, std::move(lines), where);
}
void Warn(const Entry& entry, std::string_view title, std::vector<std::string> lines, std::source_location where) {
  Log(entry, Level::kWarning, title, std::move(lines), where);
}
void Error(const Entry& entry, std::string_view title, std::vector<std::string> lines, std::source_location where) {
  Log(entry, Level::kError, title, std::move(lines), where);
}

std::string Field(std::string_view name, const FieldValue& value) {
  std::string out(name);
  // Log escapes the whole line again, which leaves this value unchanged because its escapes are
  // printable text.
  out.append(": ").append(EscapeControls(FieldText(value)));
  return out;
}

std::string DurationField(std::chrono::steady_clock::time_point start) {
  return "耗时: " + util::FormatDuration(std::chrono::steady_clock::now() - start);
}

void MarkerHook::Fire(Record& record) { record.Remove(kFormattedField); }

void BlockHook::Fire(Record& record) {
  const logging::Field* marker = record.Find(kFormattedField);
  if (marker != nullptr) {
    // Only a marker holding true counts; with false or another type the message is framed and the
    // field stays.
    const bool* flag = std::get_if<bool>(&marker->value);
    if (flag != nullptr && *flag) {
      record.Remove(kFormattedField);
      return;
    }
  }
  // Format escapes the old message as a title, so a line feed in a plain message shows as \n
  // within one line.
  record.message = Format(record.message, {});
}

}  // namespace logging::eventlog
