#pragma once

#include <cstdint>
#include <memory>
#include <pqxx/connection>

namespace db {

// A session-level advisory lock held on a connection of its own (see
// Pool::TryLockSession). Released when the object goes; the server releases
// it too when the connection breaks, so a lost holder never blocks others.
class SessionLock {
 public:
  SessionLock(std::unique_ptr<pqxx::connection> conn, int64_t key) : conn_(std::move(conn)), key_(key) {}
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  std::unique_ptr<pqxx::connection> conn_;
  int64_t key_;
};

}  // namespace db
