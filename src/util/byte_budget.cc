/*
 * Keeps the mutex-guarded count of bytes that shares hold.
 */
#include "util/byte_budget.h"

namespace util {

bool ByteBudget::Take(size_t n) {
  std::lock_guard lock(mu_);
  // Subtracting avoids the overflow that held_ + n could have.
  if (n > limit_ - held_) return false;
  held_ += n;
  return true;
}

void ByteBudget::Give(size_t n) {
  std::lock_guard lock(mu_);
  held_ -= n;
}

}  // namespace util
