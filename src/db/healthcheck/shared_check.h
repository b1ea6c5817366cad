#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace db::healthcheck {

// Shares one health check among concurrent callers: at most one check runs
// at a time, every caller that arrives meanwhile gets its answer, and an
// answer is reused until `reuse` after its check began. So a burst of
// callers costs one database connection instead of one each.
class SharedCheck {
 public:
  explicit SharedCheck(std::function<bool()> check, std::chrono::steady_clock::duration reuse = std::chrono::seconds(1))
      : check_(std::move(check)), reuse_(reuse) {}

  bool Check();

 private:
  const std::function<bool()> check_;
  const std::chrono::steady_clock::duration reuse_;
  std::mutex mu_;
  std::condition_variable finished_;
  bool running_ = false;
  uint64_t generation_ = 0;
  bool result_ = false;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace db::healthcheck
