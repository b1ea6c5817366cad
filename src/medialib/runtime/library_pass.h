#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/session_lock.h"
#include "medialib/store/store.h"
#include "util/error.h"

namespace medialib::runner {

// One pass over a library while it holds the library's pass lock in the
// database, and the check the pass makes before each of its writes.
class LibraryPass {
 public:
  LibraryPass(std::shared_ptr<store::Store> store, std::unique_ptr<db::SessionLock> lock, std::string user_id,
              uint64_t library_id)
      : store_(std::move(store)), lock_(std::move(lock)), user_id_(std::move(user_id)), library_id_(library_id) {}

  // Ok while the lock is still held (else db::kErrSessionLockLost), no
  // deletion of the library waits for it (else a cancellation, so that the
  // pass ends without failing and lets the deletion go first), and the
  // library is still stored (else kErrLibraryNotFound) and enabled (else
  // kErrLibraryDisabled). A read that fails is returned.
  util::Status CheckWritable();

 private:
  std::shared_ptr<store::Store> store_;
  std::unique_ptr<db::SessionLock> lock_;
  const std::string user_id_;
  const uint64_t library_id_;
};

}  // namespace medialib::runner
