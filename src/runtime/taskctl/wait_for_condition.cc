/*
 * Polls a condition on the caller's own thread until it holds or a deadline passes.
 */
#include "runtime/taskctl/wait_for_condition.h"

#include <thread>

namespace runtime::taskctl {

util::Status WaitForCondition(const std::function<bool()>& condition, const WaitForConditionOptions& options) {
  using Clock = std::chrono::steady_clock;
  std::this_thread::sleep_for(options.ImmediateDelay);
  if (condition()) return util::Ok();
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + options.Timeout;
  // With the defaults the ticks fall 50, 100 and so on to 450 ms after the first test; 500 equals
  // the deadline, so no test is made there.
  for (Clock::time_point tick = start + options.CheckInterval; tick < deadline; tick += options.CheckInterval) {
    std::this_thread::sleep_until(tick);
    if (condition()) return util::Ok();
  }
  std::this_thread::sleep_until(deadline);
  return util::Fail(kErrWaitTimeout);
}

}  // namespace runtime::taskctl
