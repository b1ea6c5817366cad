#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "util/context.h"

namespace runtime::servicemanager {

// A watchdog: unless it is destroyed within `limit`, it writes
// "=== 警告 ===: 执行时间已超过预设的限制: <message>" to standard output.
class TimeoutNotifier {
 public:
  TimeoutNotifier(std::string message, std::chrono::steady_clock::duration limit);
  ~TimeoutNotifier();
  TimeoutNotifier(const TimeoutNotifier&) = delete;
  TimeoutNotifier& operator=(const TimeoutNotifier&) = delete;

 private:
  util::CancellableContext stop_;
  std::thread thread_;
};

}  // namespace runtime::servicemanager
