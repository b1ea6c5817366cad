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

PassSlots::PassSlots(int limit) : semaphore_(static_cast<size_t>(std::max(limit, 1))) {}

PassSlots& PassSlots::Process() {
  static PassSlots* slots = new PassSlots(MaxPassesFromEnv());
  return *slots;
}

std::optional<PassSlots::Slot> PassSlots::Acquire(const util::Context& ctx) {
  if (!semaphore_.Acquire(ctx)) return std::nullopt;
  return Slot(this);
}

void PassSlots::Release() { semaphore_.Release(); }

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
