#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <pqxx/connection>
#include <string>

#include "util/error.h"

namespace db {

// The lock's connection broke or no longer holds the lock: another session
// may hold it now.
inline constexpr util::ErrorId kErrSessionLockLost{"session lock lost"};

// A session-level advisory lock held on a connection of its own (see
// Pool::TryLockSession). Released when the object goes; the server releases
// it too when the connection breaks, so a lost holder never blocks others.
// The connection has TCP keepalives on, so a dead peer is noticed while it
// idles. Used by one thread at a time.
class SessionLock {
 public:
  SessionLock(std::unique_ptr<pqxx::connection> conn, int64_t key) : conn_(std::move(conn)), key_(key) {}
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Asks the server, on the lock's own connection, whether the lock is still
  // held: kErrSessionLockLost when it is not, wrapping the connection's
  // kErrConnectionBroken with its cause (terminated, timed out) when that
  // broke. True when another session waits for it.
  util::Result<bool> Wanted();

 private:
  // kErrSessionLockLost for the cause in lost_.
  std::unexpected<util::Error> Lost() const;

  std::unique_ptr<pqxx::connection> conn_;
  int64_t key_;
  std::optional<std::string> lost_;  // why the connection ended, once known
};

}  // namespace db
