#include "db/session_lock.h"

#include <pqxx/nontransaction>

#include "db/dsn.h"
#include "db/pool.h"
#include "db/statement.h"
#include "util/text.h"

namespace db {

util::Result<std::unique_ptr<SessionLock>> Pool::TryLockSession(int64_t key) { return TakeSessionLock(key, false); }

util::Result<std::unique_ptr<SessionLock>> Pool::LockSession(int64_t key) { return TakeSessionLock(key, true); }

util::Result<std::unique_ptr<SessionLock>> Pool::TakeSessionLock(int64_t key, bool wait) {
  auto conn = Connect(WithKeepalives(conn_string_));
  if (!conn) return util::Fail(conn.error());
  util::Result<pqxx::result> taken = util::Fail("lock not tried");
  try {
    pqxx::nontransaction tx(**conn);
    taken = RunStatement(tx, wait ? "SELECT true FROM pg_advisory_lock($1)" : "SELECT pg_try_advisory_lock($1)", {key});
  } catch (const pqxx::broken_connection& e) {
    return util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  }
  if (!taken) return util::Fail(taken.error());
  if (!(*taken)[0][0].as<bool>()) return nullptr;
  return std::make_unique<SessionLock>(std::move(*conn), key);
}

util::Result<bool> SessionLock::Wanted() {
  // A bigint key is the lock's class id (high half) and object id (low half).
  util::Result<pqxx::result> locks = util::Fail("lock not checked");
  try {
    pqxx::nontransaction tx(*conn_);
    locks = RunStatement(tx,
                         "SELECT coalesce(bool_or(granted AND pid = pg_backend_pid()), false), "
                         "coalesce(bool_or(NOT granted), false) FROM pg_locks "
                         "WHERE locktype = 'advisory' AND objsubid = 1 "
                         "AND classid = ($1::bigint >> 32)::oid AND objid = ($1::bigint & 4294967295)::oid",
                         {key_});
  } catch (const std::exception& e) {
    locks = util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  }
  if (!locks) return util::Fail(util::Error::Wrap(kErrSessionLockLost, locks.error()));
  if (!(*locks)[0][0].as<bool>()) return util::Fail(kErrSessionLockLost);
  return (*locks)[0][1].as<bool>();
}

SessionLock::~SessionLock() {
  // Closing the connection would release the lock as well, but only once
  // the server has noticed; unlocking first frees it at once.
  try {
    pqxx::nontransaction tx(*conn_);
    (void)RunStatement(tx, "SELECT pg_advisory_unlock($1)", {key_});
  } catch (const std::exception&) {
    // A broken connection holds no lock any more.
  }
}

}  // namespace db
