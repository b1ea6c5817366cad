#include "util/semaphore.h"

#include <algorithm>

namespace util {

Semaphore::Semaphore(size_t count) : free_(std::max<size_t>(count, 1)) {}

Status Semaphore::Acquire(const Context& ctx) {
  // Registered before the lock is taken: on an ended context it runs at once.
  DoneCallback wake = ctx.OnDone([this] {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  waiting_.push_back(ticket);
  cv_.wait(lock, [&] { return ctx.Done() || (free_ > 0 && waiting_.front() == ticket); });
  const bool admitted = !ctx.Done();
  std::erase(waiting_, ticket);
  if (admitted) --free_;
  lock.unlock();
  cv_.notify_all();  // the next in line may go, or move to the front
  return admitted ? Ok() : ctx.Check();
}

void Semaphore::Release() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  cv_.notify_all();
}

Result<SemaphoreTurn> SemaphoreTurn::Take(Semaphore& semaphore, const Context& ctx) {
  if (auto admitted = semaphore.Acquire(ctx); !admitted) return Fail(admitted.error());
  return SemaphoreTurn(&semaphore);
}

SemaphoreTurn& SemaphoreTurn::operator=(SemaphoreTurn&& other) noexcept {
  if (this == &other) return *this;
  if (semaphore_ != nullptr) semaphore_->Release();
  semaphore_ = std::exchange(other.semaphore_, nullptr);
  return *this;
}

SemaphoreTurn::~SemaphoreTurn() {
  if (semaphore_ != nullptr) semaphore_->Release();
}

}  // namespace util
