/*
 * Keeps the behaviour log: Record stamps an event, shows it as a debug frame and hands it to
 * Write, which appends it as one JSON line. Write holds the mutex from creating the folder to
 * closing the file, so the size check, the rotation and the append are one step for the threads
 * that share a recorder. Failures come back as a status, which Record turns into a warning.
 */
#include "logging/behaviorlog/recorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "logging/eventlog.h"
#include "util/slashpath.h"
#include "util/userpath.h"

namespace logging::behaviorlog {
namespace {
namespace recorder_cc {

namespace fs = std::filesystem;

// map[a:1 b:x], keys in ascending order, texts without quotes.
std::string AttributesText(const std::map<std::string, util::Json>& attributes) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [key, value] : attributes) {
    if (!first) out += ' ';
    first = false;
    out += key + ":" + (value.is_string() ? value.get<std::string>() : util::DumpJson(value));
  }
  return out + "]";
}

util::Error FsError(std::string_view what, const std::string& path, const std::error_code& ec) {
  return util::Error(std::string(what) + " " + path + ": " + ec.message());
}

}  // namespace recorder_cc
}  // namespace

// The caller must hold mu_; n is the size of the line about to be appended, its line feed
// included.
util::Status Recorder::RotateIfNeeded(int64_t n) {
  if (max_bytes_ <= 0) return util::Ok();
  std::error_code ec;
  const auto size = recorder_cc::fs::file_size(path_, ec);
  // With no file there is nothing to move, so even a line longer than max_bytes_ starts a new one.
  if (ec == std::errc::no_such_file_or_directory) return util::Ok();
  if (ec) return util::Fail(recorder_cc::FsError("stat", path_, ec));
  // A file may fill up exactly: with a limit of 100 and 90 bytes stored, a line of 10 stays and
  // one of 11 rotates.
  if (static_cast<int64_t>(size) + n <= max_bytes_) return util::Ok();
  const std::string backup = path_ + ".1";
  // remove also returns false when there was no backup, which is fine; only a set ec is a failure.
  if (!recorder_cc::fs::remove(backup, ec) && ec) return util::Fail(recorder_cc::FsError("remove", backup, ec));
  recorder_cc::fs::rename(path_, backup, ec);
  if (ec) return util::Fail(recorder_cc::FsError("rename", path_, ec));
  return util::Ok();
}

util::Status Recorder::Write(const util::Json& value) {
  const std::string line = util::DumpJsonHTMLEscaped(value) + "\n";
  std::lock_guard lock(mu_);
  std::error_code ec;
  const std::string dir = util::DirPath(path_);
  recorder_cc::fs::create_directories(dir, ec);
  if (ec) return util::Fail(recorder_cc::FsError("create directory", dir, ec));
  // If rotation fails, the line is not written.
  if (auto rotated = RotateIfNeeded(static_cast<int64_t>(line.size())); !rotated) return rotated;
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  if (!out) return util::Fail("open " + path_ + ": " + std::strerror(errno));
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  // Closing flushes the stream's buffer, so the test below also catches errors that appear only
  // then.
  out.close();
  if (!out) return util::Fail("write " + path_ + ": " + std::strerror(errno));
  return util::Ok();
}

void Recorder::Record(const Entry& entry, Event event) {
  if (event.Time == std::chrono::system_clock::time_point{}) event.Time = std::chrono::system_clock::now();
  using eventlog::Field;
  eventlog::Log(entry, Level::kDebug, "用户行为记录",
                {Field("模块", std::string_view(event.Module)), Field("来源", std::string_view(event.Source)),
                 Field("动作", std::string_view(event.Action)), Field("资源", std::string_view(event.Resource)),
                 Field("资源ID", std::string_view(event.ResourceID)), Field("数量", event.Count),
                 Field("状态", std::string_view(event.Status)),
                 Field("属性", std::string_view(recorder_cc::AttributesText(event.Attributes)))});
  auto written = Write(event);
  if (!written) {
    eventlog::Warn(entry, "用户行为记录写入失败",
                   {Field("模块", std::string_view(event.Module)), Field("动作", std::string_view(event.Action)),
                    Field("错误", std::string_view(written.error().message()))});
  }
}

Recorder& DefaultRecorder() {
  // Never deleted, so code that runs during process exit can still record.
  static Recorder* recorder = new Recorder(util::JoinPath({util::LogRoot(), "behavior.jsonl"}), kMaxBytes);
  return *recorder;
}

void Record(const Entry& entry, Event event) { DefaultRecorder().Record(entry, std::move(event)); }

}  // namespace logging::behaviorlog
