#pragma once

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
  }
  std::vector<Record> records() {
    std::lock_guard lock(mu_);
    return records_;
  }

 private:
  std::mutex mu_;
  std::vector<Record> records_;
};

}  // namespace logging
