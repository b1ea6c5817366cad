/*
 * Lends a bounded number of PostgreSQL connections to callers. The statement, session and
 * transaction calls go through Run, which acquires a connection, holds it in a Lease while the
 * attempt runs, and may repeat the attempt once. The mutex guards the idle list and the open
 * count; connecting and running SQL happen outside it. open_ counts idle, lent and still
 * connecting ones alike.
 */
#include "db/pool.h"

#include <poll.h>

#include <pqxx/nontransaction>
#include <pqxx/transaction>

#include "db/dsn.h"
#include "db/server_fault.h"
#include "db/statement.h"
#include "util/text.h"

namespace db {
namespace {
namespace pool_cc {

using Clock = std::chrono::steady_clock;

// One statement on `conn` outside a transaction.
util::Result<pqxx::result> ExecOutsideTx(pqxx::connection& conn, std::string_view sql, const Params& params,
                                         StatementCache* prepared) {
  try {
    pqxx::nontransaction tx(conn);
    return RunStatement(tx, sql, params, prepared);
  } catch (const pqxx::broken_connection& e) {
    return util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
  }
}

// Runs statements on one connection outside a transaction.
class SessionQuerier : public Querier {
 public:
  SessionQuerier(pqxx::connection& conn, int* done) : conn_(conn), done_(done) {}
  util::Result<pqxx::result> Exec(std::string_view sql, const Params& params) override {
    auto out = ExecOutsideTx(conn_, sql, params, nullptr);
    // Counted on success alone; once the count leaves 0, Run no longer repeats the call.
    if (out) ++*done_;
    return out;
  }

 private:
  pqxx::connection& conn_;
  int* done_;
};

// An idle session has nothing to read: readable data or a hang-up means the
// server has ended it (its farewell message, then end of file).
bool LooksAlive(const pqxx::connection& conn) {
  // Tested first, since a closed connection has no socket to poll.
  if (!conn.is_open()) return false;
  pollfd fd{conn.sock(), POLLIN, 0};
  // The timeout of 0 makes this return at once. Only 0 means a quiet socket; readable data, a
  // hang-up and a failed poll all count as dead.
  return poll(&fd, 1, 0) == 0;
}

}  // namespace pool_cc
}  // namespace

// broken_connection is a std::exception as well, so its handler has to stand first for the error
// to carry kErrConnectionBroken.
util::Result<std::unique_ptr<pqxx::connection>> Connect(const std::string& conn_string) {
  try {
    return std::make_unique<pqxx::connection>(conn_string);
  } catch (const pqxx::broken_connection& e) {
    // Refused, unreachable, or the server is starting or shutting down.
    return util::Fail(util::Error(DescribeConnectFailure(conn_string, e.what()), kErrConnectionBroken));
  } catch (const std::exception& e) {
    return util::Fail(DescribeConnectFailure(conn_string, e.what()));
  }
}

class Pool::Lease {
 public:
  Lease(Pool& pool, Conn conn) : pool_(pool), conn_(std::move(conn)) {}
  ~Lease() { pool_.Release(std::move(conn_)); }
  // A reference, so that when Renew replaces the session inside, the destructor hands back the new
  // one.
  Conn& conn() { return conn_; }

 private:
  Pool& pool_;
  Conn conn_;
};

util::Result<pqxx::result> Tx::Exec(std::string_view sql, const Params& params) {
  auto out = RunStatement(tx_, sql, params);
  if (out && done_ != nullptr) ++*done_;
  return out;
}

util::Result<std::shared_ptr<Pool>> Pool::Open(std::string dsn, PoolOptions options) {
  util::Result<std::string> conn_string = ToLibpqConnString(dsn);
  if (!conn_string) return util::Fail(conn_string.error());
  // Not make_shared, which cannot reach the private constructor.
  std::shared_ptr<Pool> pool(new Pool(std::move(*conn_string), options));
  if (auto status = pool->Ping(); !status) return util::Fail(status.error());
  return pool;
}

Pool::~Pool() = default;

// The clock tests come first, so the socket is polled only for a connection young enough to keep.
bool Pool::Expired(const Conn& c, pool_cc::Clock::time_point now) const {
  return now - c.created >= options_.max_lifetime || now - c.idle_since >= options_.max_idle_time ||
         !pool_cc::LooksAlive(*c.conn);
}

// Takes from the back of the idle list, where Release put the latest one, so surplus connections
// at the front can reach their idle limit. When no idle one is usable, it reserves a place in
// open_ and connects without the lock.
util::Result<Pool::Conn> Pool::Acquire(bool fresh) {
  // Outlives the lock, so that closing the dropped connections does not hold up other callers.
  std::vector<Conn> stale;
  {
    std::unique_lock lock(mu_);
    if (fresh) {
      // Lent connections keep their places: with 10 open and 4 idle, open_ becomes 6.
      open_ -= static_cast<int>(idle_.size());
      for (Conn& c : idle_) stale.push_back(std::move(c));
      idle_.clear();
    }
    while (true) {
      auto now = pool_cc::Clock::now();
      while (!idle_.empty()) {
        Conn c = std::move(idle_.back());
        idle_.pop_back();
        if (!Expired(c, now)) {
          lock.unlock();
          c.reused = true;
          return c;
        }
        --open_;
        stale.push_back(std::move(c));
      }
      if (open_ < options_.max_open) break;
      // After waking, the loop looks again, since another caller may have taken the idle
      // connection or the free place first.
      freed_.wait(lock);
    }
    // Reserved before connecting; otherwise callers connecting at the same time could together
    // exceed max_open. A failed connect gives the place back below.
    ++open_;
  }
  stale.clear();
  auto opened = Connect(conn_string_);
  if (!opened) {
    {
      std::lock_guard lock(mu_);
      --open_;
    }
    freed_.notify_one();
    return util::Fail(opened.error());
  }
  auto now = pool_cc::Clock::now();
  return Conn{std::move(*opened), StatementCache(options_.prepared_statements), now, now};
}

util::Status Pool::Renew(Conn& c) {
  // The old session closes before the new one opens, so one place in open_ does not hold two. If
  // connecting fails, conn stays null and Release drops the entry.
  c.conn.reset();
  c.statements = StatementCache(options_.prepared_statements);
  auto opened = Connect(conn_string_);
  if (!opened) return util::Fail(opened.error());
  c.conn = std::move(*opened);
  c.created = pool_cc::Clock::now();
  return util::Ok();
}

void Pool::Release(Conn conn) {
  auto now = pool_cc::Clock::now();
  conn.idle_since = now;
  bool keep = now - conn.created < options_.max_lifetime && conn.conn != nullptr && conn.conn->is_open();
  {
    std::lock_guard lock(mu_);
    if (keep && static_cast<int>(idle_.size()) < options_.max_idle) {
      idle_.push_back(std::move(conn));
    } else {
      // The dropped connection closes with the parameter, after the lock is released.
      --open_;
    }
  }
  freed_.notify_one();
}

template <typename R, typename Attempt>
R Pool::Run(const Attempt& attempt) {
  for (bool retry = false;; retry = true) {
    auto conn = Acquire(retry);
    if (!conn) return util::Fail(conn.error());
    // Read now, because the connection is moved into the lease below.
    bool reused = conn->reused;
    int done = 0;
    // The lease ends with this lambda, before Acquire can run again. Held any longer, it would
    // make a pool with max_open 1 wait for its own connection.
    R out = [&] {
      Lease lease(*this, std::move(*conn));
      return attempt(lease.conn(), &done);
    }();
    // A repeat needs a first round, a connection from the idle list, no finished statement and a
    // broken connection. Any other outcome is returned as it is.
    if (out || retry || !reused || done > 0 || !out.error().Is(kErrConnectionBroken)) return out;
  }
}

util::Result<pqxx::result> Pool::Exec(std::string_view sql, const Params& params) {
  return Run<util::Result<pqxx::result>>([&](Conn& c, int* done) -> util::Result<pqxx::result> {
    auto out = pool_cc::ExecOutsideTx(*c.conn, sql, params, &c.statements);
    // Each statement here stands alone, so a new session loses nothing that the caller set up.
    if (!out && out.error().Is(kErrStaleStatement)) {
      if (auto renewed = Renew(c); !renewed) return util::Fail(renewed.error());
      out = pool_cc::ExecOutsideTx(*c.conn, sql, params, &c.statements);
    }
    if (out) ++*done;
    return out;
  });
}

util::Result<pqxx::result> Pool::ExecForValues(std::string_view sql, const Params& params) {
  return Run<util::Result<pqxx::result>>([&](Conn& c, int* done) -> util::Result<pqxx::result> {
    auto out = pool_cc::ExecOutsideTx(*c.conn, sql, params, nullptr);
    if (out) ++*done;
    return out;
  });
}

// Session statements run unnamed: recovering a stale one would take a new
// session, which would lose the settings and locks that the caller made.
util::Status Pool::WithSession(const std::function<util::Status(Querier&)>& fn) {
  return Run<util::Status>([&](Conn& c, int* done) {
    pool_cc::SessionQuerier session(*c.conn, done);
    return fn(session);
  });
}

// Transaction statements run unnamed: a stale prepared statement would abort
// the transaction, which nobody repeats, so another instance's migration
// would fail the work in flight.
util::Status Pool::Transact(const std::function<util::Status(Tx&)>& fn) {
  return Run<util::Status>([&](Conn& c, int* done) -> util::Status {
    try {
      pqxx::work work(*c.conn);
      Tx tx(work, done);
      util::Status status = fn(tx);
      // Leaving without commit lets the destructor of work roll back; an exception from fn takes
      // the same way.
      if (!status) return status;
      work.commit();
      return util::Ok();
    } catch (const pqxx::broken_connection& e) {
      return util::Fail(util::Error(std::string(util::TrimSpace(e.what())), kErrConnectionBroken));
    } catch (const pqxx::sql_error& e) {
      // A failed commit.
      return util::Fail(ErrorOfSQL(e));
    } catch (const pqxx::transaction_rollback& e) {
      return util::Fail(ErrorOfRollback(e));
    }
  });
}

util::Status Pool::Ping() {
  auto result = Exec("SELECT 1");
  if (!result) return util::Fail(result.error());
  return util::Ok();
}

Pool::Stats Pool::GetStats() const {
  // One lock for both numbers, so they describe the same moment; open includes the idle ones.
  std::lock_guard lock(mu_);
  return Stats{open_, static_cast<int>(idle_.size())};
}

}  // namespace db
