/*
 * Runs one thread per notifier that waits for either the time limit or the destructor's
 * cancellation, and prints the warning in the first case.
 */
#include "runtime/servicemanager/timeout_notifier.h"

#include <cstdio>

namespace runtime::servicemanager {

TimeoutNotifier::TimeoutNotifier(std::string message, std::chrono::steady_clock::duration limit)
    : stop_(util::WithCancel(util::Context::Background())) {
  // The thread owns copies of what it needs and does not touch the object.
  thread_ = std::thread([ctx = stop_.ctx, message = std::move(message), limit] {
    if (ctx.WaitFor(limit)) return;
    std::string line = "=== 警告 ===: 执行时间已超过预设的限制: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
}

TimeoutNotifier::~TimeoutNotifier() {
  // Cancels before joining, or the destructor would sit out the rest of the limit.
  stop_.cancel();
  thread_.join();
}

}  // namespace runtime::servicemanager
