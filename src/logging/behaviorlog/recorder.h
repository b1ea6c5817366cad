#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "logging/behaviorlog/event.h"
#include "logging/logger.h"
#include "util/error.h"
#include "util/json.h"

namespace logging::behaviorlog {

inline constexpr int64_t kMaxBytes = 10 * 1024 * 1024;

// Appends JSON lines to one file, moving it to "<path>.1" (replacing an older
// backup) before an append would take it past max_bytes; 0 or less never
// rotates. Thread-safe within the process.
class Recorder {
 public:
  Recorder(std::string path, int64_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {}

  // One line of compact JSON with "<", ">" and "&" escaped.
  util::Status Write(const util::Json& value);

  // Stamps an unset time with now, logs the event as a debug frame
  // "用户行为记录" through `entry` and writes it; a failed write is logged as
  // the warning frame "用户行为记录写入失败" and the record is lost.
  void Record(const Entry& entry, Event event);

 private:
  util::Status RotateIfNeeded(int64_t n);

  const std::string path_;
  const int64_t max_bytes_;
  std::mutex mu_;
};

// The process's recorder: behavior.jsonl in the log folder (ZEQ_MOVIE_LOG_DIR,
// default /rizuvu/var/log), rotated at 10 MiB.
Recorder& DefaultRecorder();

// Record with the process's recorder.
void Record(const Entry& entry, Event event);

}  // namespace logging::behaviorlog
