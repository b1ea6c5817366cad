#pragma once

#include <chrono>
#include <functional>

#include "util/error.h"

namespace runtime::taskctl {

inline constexpr util::ErrorId kErrWaitTimeout{"wait for timeout"};

struct WaitForConditionOptions {
  std::chrono::milliseconds Timeout{500};
  std::chrono::milliseconds CheckInterval{50};
  std::chrono::milliseconds ImmediateDelay{5};
};

// Tests the condition after ImmediateDelay and then every CheckInterval;
// fails with kErrWaitTimeout when it has not held within Timeout after the
// first test.
util::Status WaitForCondition(const std::function<bool()>& condition, const WaitForConditionOptions& options = {});

}  // namespace runtime::taskctl
