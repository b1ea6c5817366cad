/*
 * Keeps the active kind and one pending request under a mutex; Begin moves the pending one to
 * active, and Finish clears it.
 */
#include "medialib/runtime/scan_scheduler.h"

namespace medialib::scantask {

bool Scheduler::RequestFilesystemScan() {
  std::lock_guard lock(mu_);
  if (active_ == kMetadataLanguageRefresh || requested_ == kMetadataLanguageRefresh) return false;
  requested_ = kFilesystemScan;
  return true;
}

void Scheduler::RequestLanguageRefresh() {
  std::lock_guard lock(mu_);
  requested_ = kMetadataLanguageRefresh;
}

Type Scheduler::Begin() {
  std::lock_guard lock(mu_);
  active_ = requested_.empty() ? Type(kFilesystemScan) : requested_;
  requested_.clear();
  return active_;
}

bool Scheduler::Finish(const Type& kind) {
  std::lock_guard lock(mu_);
  if (active_ == kind) active_.clear();
  // Begin emptied requested_, so anything here was asked for during the pass.
  return !requested_.empty();
}

}  // namespace medialib::scantask
