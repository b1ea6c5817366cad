#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "db/session_lock.h"
#include "medialib/store/store.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::runner {

// One pass over a library while it holds the library's pass lock in the
// database, and the checks that keep the pass from outliving the lock: the
// pass's own check before each of its writes, and a watch that looks at the
// lock every kWatchInterval and ends the pass's context when the lock is
// lost or a deletion of the library waits for it, so that builds under way
// and a language refresh stop without waiting for the next write.
class LibraryPass {
 public:
  static constexpr std::chrono::seconds kWatchInterval{1};

  // The pass's context derives from `ctx`.
  LibraryPass(const util::Context& ctx, std::shared_ptr<store::Store> store, std::unique_ptr<db::SessionLock> lock,
              std::string user_id, uint64_t library_id);
  // Ends the watch, then releases the lock.
  ~LibraryPass();
  LibraryPass(const LibraryPass&) = delete;
  LibraryPass& operator=(const LibraryPass&) = delete;

  // The context of the pass's work.
  const util::Context& Context() const { return pass_.ctx; }

  // Ok while the lock is still held (else db::kErrSessionLockLost), no
  // deletion of the library waits for it (else a cancellation, so that the
  // pass ends without failing and lets the deletion go first), and the
  // library is still stored (else kErrLibraryNotFound) and enabled (else
  // kErrLibraryDisabled). A read that fails is returned.
  util::Status CheckWritable();
  // Why the watch ended the pass's context; none while it has not.
  std::optional<util::Error> Ended();

 private:
  // The lock's part of CheckWritable, under mu_.
  util::Status CheckLockLocked();
  void Watch();

  util::CancellableContext pass_;
  std::shared_ptr<store::Store> store_;
  std::unique_ptr<db::SessionLock> lock_;
  const std::string user_id_;
  const uint64_t library_id_;

  std::mutex mu_;  // guards lock_'s connection and the fields below
  std::condition_variable cv_;
  bool stopping_ = false;
  std::optional<util::Error> ended_;
  std::thread watcher_;
};

}  // namespace medialib::runner
