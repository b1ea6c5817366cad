#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Asks `done` every `step` until it holds or `limit` has passed; the last
// answer is the result.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60),
                       std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(step);
  return done();
}

}  // namespace testsupport
