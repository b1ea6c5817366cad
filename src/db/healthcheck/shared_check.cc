/*
 * Joins concurrent callers onto one run of the check, counting finished runs in generation_.
 */
#include "db/healthcheck/shared_check.h"

namespace db::healthcheck {

bool SharedCheck::Check() {
  std::unique_lock lock(mu_);
  if (running_) {
    uint64_t current = generation_;
    finished_.wait(lock, [&] { return generation_ != current; });
    return result_;
  }
  auto now = std::chrono::steady_clock::now();
  // Until a first run has finished, generation_ is 0 and result_ holds no answer yet.
  if (generation_ > 0 && now - started_ < reuse_) return result_;
  running_ = true;
  lock.unlock();
  bool ok = check_();
  lock.lock();
  running_ = false;
  result_ = ok;
  started_ = now;
  ++generation_;
  finished_.notify_all();
  return ok;
}

}  // namespace db::healthcheck
