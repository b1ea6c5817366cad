#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/logger.h"

namespace logging {

// Collects the records a logger writes, after its hooks ran.
class CaptureHook : public Hook {
 public:
  void Fire(Record& record) override {
    std::lock_guard lock(mu_);
    records_.push_back(record);
    cv_.notify_all();
  }
  std::vector<Record> records() {
    std::lock_guard lock(mu_);
    return records_;
  }
  // Waits until at least `n` records arrived (or the generous guard of 30 s
  // passed) and returns what arrived.
  std::vector<Record> WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return records_.size() >= n; });
    return records_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Record> records_;
};

}  // namespace logging
