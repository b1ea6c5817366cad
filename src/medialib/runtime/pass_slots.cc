#include "medialib/runtime/pass_slots.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "util/text.h"

namespace medialib::runner {

int MaxPassesFromEnv() {
  const char* env = std::getenv("ZEQ_MOVIE_MAX_PASSES");
  auto limit = util::ParseInt64(util::TrimSpace(env != nullptr ? env : ""));
  if (limit && *limit >= 1 && *limit <= 1024) return static_cast<int>(*limit);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

PassSlots::PassSlots(int limit) : free_(std::max(limit, 1)) {}

PassSlots& PassSlots::Process() {
  static PassSlots* slots = new PassSlots(MaxPassesFromEnv());
  return *slots;
}

std::optional<PassSlots::Slot> PassSlots::Acquire(const util::Context& ctx) {
  // Registered before the lock is taken: it runs at once when ctx has ended.
  util::DoneCallback wake = ctx.OnDone([this] {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  waiting_.push_back(ticket);
  cv_.wait(lock, [&] { return ctx.Done() || (free_ > 0 && waiting_.front() == ticket); });
  if (ctx.Done()) {
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
    cv_.notify_all();
    return std::nullopt;
  }
  waiting_.pop_front();
  --free_;
  // The next in line may find a slot free too.
  cv_.notify_all();
  return Slot(this);
}

void PassSlots::Release() {
  std::lock_guard lock(mu_);
  ++free_;
  cv_.notify_all();
}

PassSlots::Slot& PassSlots::Slot::operator=(Slot&& other) noexcept {
  if (this == &other) return *this;
  if (owner_ != nullptr) owner_->Release();
  owner_ = std::exchange(other.owner_, nullptr);
  return *this;
}

PassSlots::Slot::~Slot() {
  if (owner_ != nullptr) owner_->Release();
}

}  // namespace medialib::runner
