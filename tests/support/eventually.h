#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Asks `done` every `step` until it holds once or `limit` has passed. A
// condition that held is not asked again: it may not hold for long.
inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60),
                       std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace testsupport
