#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "util/context.h"
#include "util/error.h"

namespace util {

// Lets at most `count` holders in at once, in the order they arrive. A caller
// stops waiting when its context ends.
class Semaphore {
 public:
  explicit Semaphore(size_t count);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Blocks for a place; the context's error when it ends first.
  Status Acquire(const Context& ctx);
  void Release();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  size_t free_;
  std::deque<uint64_t> waiting_;  // tickets in arrival order
  uint64_t next_ticket_ = 0;
};

// A place held in a Semaphore, given back when the holder goes out of scope.
// An early return or an exception can then never keep a place for good.
class SemaphoreTurn {
 public:
  // Blocks for a place as Semaphore::Acquire does.
  static Result<SemaphoreTurn> Take(Semaphore& semaphore, const Context& ctx);

  SemaphoreTurn(SemaphoreTurn&& other) noexcept : semaphore_(std::exchange(other.semaphore_, nullptr)) {}
  // Gives back the place held so far, then holds the other's.
  SemaphoreTurn& operator=(SemaphoreTurn&& other) noexcept;
  ~SemaphoreTurn();

 private:
  explicit SemaphoreTurn(Semaphore* semaphore) : semaphore_(semaphore) {}

  Semaphore* semaphore_;
};

}  // namespace util
