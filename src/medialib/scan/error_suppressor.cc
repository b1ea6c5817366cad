/*
 * Compares each failed pass's message with the last one kept, under a lock so that threads can
 * share it.
 */
#include "medialib/scan/error_suppressor.h"

namespace medialib::scan {

bool RepeatedErrorSuppressor::ShouldLogAndUpdate(const util::Status& outcome) {
  std::lock_guard lock(mu_);
  if (outcome) {
    last_error_.clear();
    return false;
  }
  if (outcome.error().message() == last_error_) return false;
  last_error_ = outcome.error().message();
  return true;
}

}  // namespace medialib::scan
