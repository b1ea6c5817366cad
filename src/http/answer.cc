/*
 * Passes wake-ups to a stream's server side, merging those that come before a callback is attached
 * into one.
 */
#include "http/answer.h"

namespace http {

void StreamWake::Notify() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    if (!wake_) {
      pending_ = true;
      return;
    }
    // Copied so that it runs unlocked and may itself call Notify.
    wake = wake_;
  }
  wake();
}

void StreamWake::Attach(std::function<void()> wake) {
  bool pending;
  {
    std::lock_guard lock(mu_);
    wake_ = wake;
    pending = std::exchange(pending_, false);
  }
  if (pending) wake();
}

}  // namespace http
