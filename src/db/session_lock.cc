#include "db/session_lock.h"

#include <algorithm>
#include <pqxx/nontransaction>
#include <string>

#include "db/closed_cause.h"
#include "db/dsn.h"
#include "db/pool.h"
#include "db/statement.h"
#include "util/text.h"

namespace db {
namespace {
namespace session_lock_cc {

// The SQLSTATE of a lock wait that lock_timeout ended.
constexpr char kLockNotAvailable[] = "55P03";

}  // namespace session_lock_cc
}  // namespace

util::Result<std::unique_ptr<SessionLock>> Pool::TryLockSession(int64_t key) { return TakeSessionLock(key, false); }

util::Result<std::unique_ptr<SessionLock>> Pool::LockSession(int64_t key) { return TakeSessionLock(key, true); }

util::Result<std::unique_ptr<SessionLock>> Pool::LockSessionWithin(int64_t key, std::chrono::milliseconds limit) {
  return TakeSessionLock(key, true, limit);
}

util::Result<std::unique_ptr<SessionLock>> Pool::TakeSessionLock(int64_t key, bool wait,
                                                                 std::optional<std::chrono::milliseconds> limit) {
  auto conn = Connect(WithKeepalives(conn_string_));
  if (!conn) return util::Fail(conn.error());
  util::Result<pqxx::result> taken = util::Fail("lock not tried");
  try {
    pqxx::nontransaction tx(**conn);
    if (limit) {
      auto bounded = RunStatement(tx, "SELECT set_config('lock_timeout', $1, false)",
                                  {std::to_string(std::max<int64_t>(limit->count(), 1)) + "ms"});
      if (!bounded) return util::Fail(bounded.error());
      try {
        taken = tx.exec_params("SELECT true FROM pg_advisory_lock($1)", key);
      } catch (const pqxx::sql_error& e) {
        if (e.sqlstate() == session_lock_cc::kLockNotAvailable) return nullptr;
        return util::Fail(std::string(util::TrimSpace(e.what())));
      }
    } else {
      taken =
          RunStatement(tx, wait ? "SELECT true FROM pg_advisory_lock($1)" : "SELECT pg_try_advisory_lock($1)", {key});
    }
  } catch (const pqxx::broken_connection& e) {
    return util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  }
  if (!taken) return util::Fail(taken.error());
  if (!(*taken)[0][0].as<bool>()) return nullptr;
  return std::make_unique<SessionLock>(std::move(*conn), key);
}

util::Result<bool> SessionLock::Wanted() {
  if (!lost_) lost_ = ClosedConnectionCause(conn_->sock());
  if (lost_) return Lost();
  // A bigint key is the lock's class id (high half) and object id (low half).
  // pg_locks shows every database of the server, and a waiter in another
  // database waits for a lock of its own.
  util::Result<pqxx::result> locks = util::Fail("lock not checked");
  try {
    pqxx::nontransaction tx(*conn_);
    locks = RunStatement(tx,
                         "SELECT coalesce(bool_or(granted AND pid = pg_backend_pid()), false), "
                         "coalesce(bool_or(NOT granted), false) FROM pg_locks "
                         "WHERE locktype = 'advisory' AND objsubid = 1 "
                         "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                         "AND classid = ($1::bigint >> 32)::oid AND objid = ($1::bigint & 4294967295)::oid",
                         {key_});
  } catch (const std::exception& e) {
    locks = util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  }
  if (!locks) {
    // Once broken, the driver only knows that it is not connected; the
    // cause stays the one seen first.
    if (!conn_->is_open() || locks.error().Is(kErrConnectionBroken)) {
      lost_ = ClosedConnectionCause(conn_->sock()).value_or(locks.error().message());
      return Lost();
    }
    return util::Fail(util::Error::Wrap(kErrSessionLockLost, locks.error()));
  }
  if (!(*locks)[0][0].as<bool>()) return util::Fail(kErrSessionLockLost);
  return (*locks)[0][1].as<bool>();
}

std::unexpected<util::Error> SessionLock::Lost() const {
  return util::Fail(util::Error::Wrap(kErrSessionLockLost, util::Error(*lost_, kErrConnectionBroken)));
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
