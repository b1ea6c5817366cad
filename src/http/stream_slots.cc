#include "http/stream_slots.h"

namespace http {

std::shared_ptr<void> StreamSlots::TryTake() {
  {
    std::lock_guard lock(mu_);
    if (open_ >= cap_) return nullptr;
    ++open_;
  }
  return std::shared_ptr<void>(this, [](StreamSlots* slots) {
    std::lock_guard lock(slots->mu_);
    --slots->open_;
  });
}

size_t StreamSlots::open() const {
  std::lock_guard lock(mu_);
  return open_;
}

}  // namespace http
