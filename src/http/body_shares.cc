/*
 * Counts body bytes against one budget: GrowTo asks Take for just the increase, and a Hold's end
 * gives everything back.
 */
#include "http/body_shares.h"

#include <algorithm>

namespace http {

BodyShares::BodyShares(size_t total, size_t per_owner)
    : total_(total),
      per_owner_(std::min(per_owner, total)),
      reserve_(std::min(per_owner_, total_ - per_owner_)),
      first_piece_(reserve_ / 128) {}

bool BodyShares::Hold::GrowTo(size_t size) {
  if (size <= bytes_) return true;
  if (!shares_.Take(owner_, size - bytes_)) return false;
  bytes_ = size;
  return true;
}

bool BodyShares::Take(const std::string& owner, size_t n) {
  std::lock_guard lock(mu_);
  size_t& own = owners_[owner];
  // With a total of 1000 and a share of 300 the reserve is 300: beyond 700 held bytes only owners
  // holding nothing get more, at most 300 / 128 = 2 bytes.
  const size_t room = own == 0 && n <= first_piece_ ? total_ : total_ - reserve_;
  // The min keeps the subtraction from wrapping once held_ exceeds room.
  if (n > room - std::min(room, held_) || n > per_owner_ - own) {
    if (own == 0) owners_.erase(owner);
    return false;
  }
  held_ += n;
  own += n;
  return true;
}

void BodyShares::Give(const std::string& owner, size_t n) {
  if (n == 0) return;
  std::lock_guard lock(mu_);
  held_ -= n;
  auto it = owners_.find(owner);
  if ((it->second -= n) == 0) owners_.erase(it);
}

}  // namespace http
