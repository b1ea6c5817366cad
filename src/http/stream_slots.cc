/*
 * Hands out stream slots as tokens whose release gives the count back.
 */
#include "http/stream_slots.h"

namespace http {

std::expected<std::shared_ptr<void>, StreamRefusal> StreamSlots::TryTake(const std::string& owner) {
  {
    std::lock_guard lock(mu_);
    if (!owner.empty()) {
      auto it = owners_.find(owner);
      // Tested before the server's cap, so a user at their own limit gets kOwnerFull even when
      // both are full.
      if (it != owners_.end() && it->second >= owner_cap_) return std::unexpected(StreamRefusal::kOwnerFull);
    }
    if (open_ >= cap_) return std::unexpected(StreamRefusal::kAllTaken);
    ++open_;
    if (!owner.empty()) ++owners_[owner];
  }
  // The token does not own this object, which must outlive it.
  return std::shared_ptr<void>(this, [owner](StreamSlots* slots) { slots->Give(owner); });
}

void StreamSlots::Give(const std::string& owner) {
  std::lock_guard lock(mu_);
  --open_;
  if (owner.empty()) return;
  auto it = owners_.find(owner);
  if (--it->second == 0) owners_.erase(it);
}

size_t StreamSlots::open() const {
  std::lock_guard lock(mu_);
  return open_;
}

}  // namespace http
