#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "util/context.h"

namespace mediameta::tmdb {

// The outcome of a background load, set once and read by any number of
// waiters, each of which may stop waiting when its context ends.
template <typename V>
class PendingResult {
 public:
  void Set(V value) {
    {
      std::lock_guard lock(mu_);
      value_ = std::move(value);
    }
    cv_.notify_all();
  }

  // The outcome, or nothing when `ctx` ended first.
  std::optional<V> Wait(const util::Context& ctx) {
    util::DoneCallback wake = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return value_.has_value() || ctx.Done(); });
    --waiting_;
    return value_;
  }

  // Blocks until `n` callers wait at once or the outcome is set.
  void AwaitWaiters(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return waiting_ >= n || value_.has_value(); });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<V> value_;
  int waiting_ = 0;
};

}  // namespace mediameta::tmdb
