#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pqxx/connection>
#include <string>
#include <vector>

#include "db/querier.h"
#include "db/statement_cache.h"
#include "util/error.h"

namespace db {

struct PoolOptions {
  int max_open = 50;
  int max_idle = 20;
  std::chrono::seconds max_lifetime = std::chrono::minutes(30);
  std::chrono::seconds max_idle_time = std::chrono::minutes(5);
  // Statements kept prepared on each connection (StatementCache); 0 sends
  // every statement unnamed.
  size_t prepared_statements = 256;
};

class SessionLock;
class Tx;

// The process's connection pool on PostgreSQL, shared by every store. At
// most max_open connections exist; a caller that finds none free waits.
// Connections are dropped after their lifetime, after their idle time, when
// more than max_idle are idle, and when they break. An idle connection that
// the server has closed is dropped before it is used; a call whose first
// statement fails on a lost idle connection runs once more on a fresh one
// (the server has not completed that statement). A transaction that had
// already run a statement is never repeated: its failure is returned.
// Statements of Exec are prepared on their connection (StatementCache); those
// of ExecForValues, transactions and sessions run unnamed.
class Pool : public Querier {
 public:
  struct Stats {
    int open = 0;
    int idle = 0;
  };

  // Opens a first connection to check the connection string.
  static util::Result<std::shared_ptr<Pool>> Open(std::string dsn, PoolOptions options = {});
  ~Pool() override;

  // One statement in its own implicit transaction. A prepared statement that
  // went stale (kErrStaleStatement) runs once more on a new session: the
  // client library cannot forget a statement that the server has lost.
  util::Result<pqxx::result> Exec(std::string_view sql, const Params& params = {}) override;
  // One statement in its own implicit transaction, sent unnamed, so that
  // the server plans it for the values it gets on every run: for
  // statements whose best plan depends on their values, where the generic
  // plan that a prepared statement may take from its sixth run on would be
  // planned for none in particular.
  util::Result<pqxx::result> ExecForValues(std::string_view sql, const Params& params = {});
  // Runs `fn` in one transaction: committed when it succeeds, rolled back
  // when it fails or throws (the exception goes on to the caller).
  util::Status Transact(const std::function<util::Status(Tx&)>& fn);
  // Runs `fn` with statements on one connection without a transaction, for
  // session-level settings and locks; they end with the session.
  util::Status WithSession(const std::function<util::Status(Querier&)>& fn);
  // Takes the session-level advisory lock `key` on a connection of its own,
  // outside the pool's count, for work that spans many transactions of the
  // pool: nullptr when another session holds it. (session_lock.cc)
  util::Result<std::unique_ptr<SessionLock>> TryLockSession(int64_t key);
  // The same, waiting while another session holds it.
  util::Result<std::unique_ptr<SessionLock>> LockSession(int64_t key);
  // The same, waiting at most `limit`: nullptr when the lock was not had by
  // then.
  util::Result<std::unique_ptr<SessionLock>> LockSessionWithin(int64_t key, std::chrono::milliseconds limit);
  util::Status Ping();
  Stats GetStats() const;

 private:
  struct Conn {
    std::unique_ptr<pqxx::connection> conn;
    StatementCache statements;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point idle_since;
    bool reused = false;
  };
  // Returns the connection on every way out, dropping it when it broke.
  class Lease;

  Pool(std::string conn_string, PoolOptions options) : conn_string_(std::move(conn_string)), options_(options) {}
  // An idle connection, else a new one; `fresh` drops the idle ones first,
  // since a lost connection usually means the server lost them all.
  util::Result<Conn> Acquire(bool fresh);
  // A new session for `c`, its prepared statements gone with the old one.
  util::Status Renew(Conn& c);
  // Runs `attempt(conn, &statements_done)` with the retry rule above.
  template <typename R, typename Attempt>
  R Run(const Attempt& attempt);
  void Release(Conn conn);
  // TryLockSession, or with `wait` LockSession, bounded by `limit` when
  // given.
  util::Result<std::unique_ptr<SessionLock>> TakeSessionLock(int64_t key, bool wait,
                                                             std::optional<std::chrono::milliseconds> limit = {});
  bool Expired(const Conn& c, std::chrono::steady_clock::time_point now) const;

  const std::string conn_string_;
  const PoolOptions options_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<Conn> idle_;
  int open_ = 0;
};

// A new connection outside any pool; failing to reach the server is
// kErrConnectionBroken.
util::Result<std::unique_ptr<pqxx::connection>> Connect(const std::string& conn_string);

// One transaction of the pool.
class Tx : public Querier {
 public:
  // `done`, when given, counts the statements that succeeded.
  explicit Tx(pqxx::transaction_base& tx, int* done = nullptr) : tx_(tx), done_(done) {}
  util::Result<pqxx::result> Exec(std::string_view sql, const Params& params = {}) override;

 private:
  pqxx::transaction_base& tx_;
  int* done_;
};

}  // namespace db
