#include "http/body_shares.h"

namespace http {

bool BodyShares::Hold::GrowTo(size_t size) {
  if (size <= bytes_) return true;
  if (!shares_.Take(owner_, size - bytes_)) return false;
  bytes_ = size;
  return true;
}

bool BodyShares::Take(const std::string& owner, size_t n) {
  std::lock_guard lock(mu_);
  size_t& own = owners_[owner];
  if (n > total_ - held_ || n > per_owner_ - own) {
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
