/*
 * Two threads look after a pass and share lock_ and ended_ under mu_: the pass's own thread asks
 * CheckWritable, and the watcher polls the lock and cancels the context. The reason the watcher
 * found stays in ended_, and later checks return it without asking the lock again.
 */
#include "medialib/runtime/library_pass.h"

#include "medialib/domain/errors.h"

namespace medialib::runner {

LibraryPass::LibraryPass(const util::Context& ctx, std::shared_ptr<store::Store> store,
                         std::unique_ptr<db::SessionLock> lock, std::string user_id, uint64_t library_id)
    : pass_(util::WithCancel(ctx)),
      store_(std::move(store)),
      lock_(std::move(lock)),
      user_id_(std::move(user_id)),
      library_id_(library_id),
      watcher_([this] { Watch(); }) {}

LibraryPass::~LibraryPass() {
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so the watcher cannot miss the wake-up between testing the flag and going to
    // sleep.
    stopping_ = true;
  }
  cv_.notify_all();
  watcher_.join();
}

util::Status LibraryPass::CheckLockLocked() {
  if (ended_) return util::Fail(*ended_);
  auto wanted = lock_->Wanted();
  if (!wanted) return util::FailWrap("library pass", wanted.error());
  if (*wanted) return util::Fail(util::Error("library pass yielded to a deletion of the library", util::kErrCanceled));
  return util::Ok();
}

util::Status LibraryPass::CheckWritable() {
  {
    std::lock_guard lock(mu_);
    if (auto held = CheckLockLocked(); !held) return held;
  }
  // Read outside mu_, so a slow query does not hold up the watch.
  auto library = store_->GetLibraryByIDAndUserID(library_id_, user_id_);
  if (!library) return util::Fail(library.error());
  if (library->Disabled) return util::Fail(domain::kErrLibraryDisabled);
  return util::Ok();
}

std::optional<util::Error> LibraryPass::Ended() {
  std::lock_guard lock(mu_);
  return ended_;
}

void LibraryPass::Watch() {
  std::unique_lock lock(mu_);
  while (!cv_.wait_for(lock, kWatchInterval, [this] { return stopping_; })) {
    // Cancelled from outside: ended_ stays empty, as the watch was not the cause.
    if (pass_.ctx.Done()) return;
    if (auto held = CheckLockLocked(); !held) {
      ended_ = held.error();
      pass_.cancel();
      return;
    }
  }
}

}  // namespace medialib::runner
