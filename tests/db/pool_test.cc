/*
 * Exercises Pool against a live PostgreSQL server: statements, transactions, connection limits,
 * recovery from lost connections, and session locks. Tests that need to watch or kill sessions
 * open a second pool, admin, so that those queries run outside the pool under test. What the
 * server really did is read back from its own views, pg_stat_activity and pg_locks, or from the
 * rows left in a table. Since the server ends sessions and threads block on locks at their own
 * pace, such states are polled for with an upper bound on the wait.
 */
#include "db/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "db/session_lock.h"
#include "db/statement.h"
#include "db/test_pool.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace pool_test_cc {

using testing::OpenPool;

TEST(Pool, BoundParametersKeepValuesOutOfTheSQL) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->Exec("CREATE TABLE bound (id bigint, name text, flag boolean, note text)"));
  // Spliced into the SQL, the quote would end the literal and the rest would drop the table, so
  // the SELECT below would fail. Bound as a parameter, it comes back unchanged.
  const std::string hostile = "x'); DROP TABLE bound; --";
  // The id is 2^53 + 1, which a double cannot hold: a detour through one would read back as
  // 9007199254740992. The empty optional must arrive as NULL, which the fourth column of the
  // SELECT checks.
  ASSERT_TRUE(pool->Exec("INSERT INTO bound VALUES ($1, $2, $3, $4)",
                         {int64_t{9007199254740993}, hostile, true, std::optional<std::string>()}));
  auto rows = pool->Exec("SELECT id, name, flag, note IS NULL FROM bound WHERE name = $1", {hostile});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0][0].as<int64_t>(), 9007199254740993);
  EXPECT_EQ((*rows)[0][1].as<std::string>(), hostile);
  EXPECT_TRUE((*rows)[0][2].as<bool>());
  EXPECT_TRUE((*rows)[0][3].as<bool>());
}

TEST(Pool, FailedStatementIsAnErrorWithTheServerText) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  auto failed = pool->Exec("SELECT * FROM no_such_table WHERE id = $1", {1});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "ERROR: relation \"no_such_table\" does not exist (SQLSTATE 42P01)");
  // A statement error must not cost the pool its use: the next call still gets a working
  // connection.
  EXPECT_TRUE(pool->Ping());
}

TEST(Pool, TransactionCommitsOrRollsBack) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->Exec("CREATE TABLE ledger (n int)"));
  EXPECT_TRUE(pool->Transact([](Tx& tx) -> util::Status {
    if (auto r = tx.Exec("INSERT INTO ledger VALUES ($1)", {1}); !r) return util::Fail(r.error());
    return util::Ok();
  }));
  // The insert of 2 succeeds, yet the failure returned by the callback alone has to undo it and
  // come out as the result of Transact.
  auto failed = pool->Transact([](Tx& tx) -> util::Status {
    if (auto r = tx.Exec("INSERT INTO ledger VALUES ($1)", {2}); !r) return util::Fail(r.error());
    return util::Fail("changed my mind");
  });
  EXPECT_FALSE(failed);
  // An exception takes the third way out: it must roll back the insert of 3 and still reach the
  // caller with its type.
  EXPECT_THROW(pool->Transact([](Tx& tx) -> util::Status {
    (void)tx.Exec("INSERT INTO ledger VALUES ($1)", {3});
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  // The whole table as one string: a rollback that did not happen would show as {1,2} or {1,3}, a
  // lost commit as NULL.
  auto rows = pool->Exec("SELECT array_agg(n ORDER BY n)::text FROM ledger");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0].as<std::string>(), "{1}");
}

// Sessions of the test database other than the caller's.
int OtherSessions(Pool& admin, std::string_view marker = "") {
  // pg_backend_pid() leaves out the session that runs this query. The marker is matched against
  // the statement text the server shows for a session; an empty one becomes "%%", which matches
  // any text. A failed query gives -1, distinct from a count of zero.
  auto rows = admin.Exec(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
      "AND backend_type = 'client backend' AND query LIKE $1",
      {"%" + std::string(marker) + "%"});
  return rows ? (*rows)[0][0].as<int>() : -1;
}

TEST(Pool, NeverOpensMoreThanTheLimit) {
  PoolOptions options;
  options.max_open = 3;
  options.max_idle = 2;
  auto pool = OpenPool(options);
  auto admin = OpenPool();
  ASSERT_TRUE(pool && admin);
  ASSERT_TRUE(admin->Exec("SELECT 1"));
  std::atomic<int> failures{0};
  std::atomic<bool> running{true};
  int most_open = 0;
  int most_busy = 0;
  std::thread watcher([&] {
    while (running) {
      // The admin pool's own idle session is not counted: it runs this query.
      most_open = std::max(most_open, OtherSessions(*admin));
      most_busy = std::max(most_busy, OtherSessions(*admin, "pool-limit-probe"));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::thread> threads;
  // Twelve callers on three connections at 0.1 s each need four rounds, about 0.4 s, which gives
  // the watcher many samples at its 5 ms pause.
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      // The SQL comment is part of the statement text in pg_stat_activity, so OtherSessions can
      // pick out these sessions by it.
      if (!pool->Exec("SELECT pg_sleep(0.1) /* pool-limit-probe */")) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  running = false;
  // The join comes before the maxima are read, as they are plain ints written by the watcher. It
  // also leaves admin to one thread at a time; a second admin session would be counted as another
  // one.
  watcher.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(most_busy, 3) << "the callers should have kept every allowed connection busy";
  EXPECT_LE(most_open, 3);
  // With max_idle at 2, one of the three connections has to be closed once the callers are done,
  // on the server as well as in the pool's own numbers.
  EXPECT_LE(OtherSessions(*admin), 2);
  Pool::Stats stats = pool->GetStats();
  EXPECT_LE(stats.open, 3);
  EXPECT_LE(stats.idle, 2);
}

TEST(Pool, BrokenConnectionsAreReplaced) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  auto pid = pool->Exec("SELECT pg_backend_pid()");
  ASSERT_TRUE(pid);
  auto admin = Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(admin);
  ASSERT_TRUE((*admin)->Exec("SELECT pg_terminate_backend($1)", {(*pid)[0][0].as<int>()}));
  // The first use may meet the dead connection; the pool then drops it.
  (void)pool->Exec("SELECT 1");
  EXPECT_TRUE(pool->Exec("SELECT 1"));
}

// Ends every session of the pool's user in the test database but the
// caller's, and waits until the server has let them go.
void TerminateOthers(Pool& admin) {
  // ASSERT_TRUE returns from the function it stands in, which therefore has to be void; the
  // calling test carries on after a failure here.
  ASSERT_TRUE(
      admin.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
  // pg_terminate_backend only signals a session, so its end is polled for, at most 200 times 10
  // ms, about 2 s. A failed count of -1 ends the loop too.
  for (int i = 0; i < 200 && OtherSessions(admin) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Drops the rows and keeps the error, so that calls returning a result fit the Status signature of
// the cases below.
util::Status Done(const util::Result<pqxx::result>& r) {
  if (!r) return util::Fail(r.error());
  return util::Ok();
}

TEST(Pool, EveryEntryPointSurvivesLostIdleConnections) {
  PoolOptions options;
  // Equal limits let all four connections stay idle after use, so the pool holds several dead ones
  // at once and not just one.
  options.max_open = 4;
  options.max_idle = 4;
  auto pool = OpenPool(options);
  auto admin = OpenPool();
  ASSERT_TRUE(pool && admin);
  ASSERT_TRUE(pool->Exec("CREATE TABLE survivors (n int)"));
  struct Case {
    const char* name;
    std::function<util::Status()> call;
  } cases[] = {
      {"Exec", [&] { return Done(pool->Exec("INSERT INTO survivors VALUES (1)")); }},
      {"Ping", [&] { return pool->Ping(); }},
      {"Transact",
       [&] { return pool->Transact([](Tx& tx) { return Done(tx.Exec("INSERT INTO survivors VALUES (2)")); }); }},
      {"WithSession",
       [&] { return pool->WithSession([](Querier& q) { return Done(q.Exec("INSERT INTO survivors VALUES (3)")); }); }},
  };
  for (const Case& c : cases) {
    // Fill the idle list, then have the server drop every connection.
    std::vector<std::thread> fill;
    // The sleeps overlap, so the four calls need a connection each; run one after another they
    // could all share a single one.
    for (int i = 0; i < 4; ++i) fill.emplace_back([&] { (void)pool->Exec("SELECT pg_sleep(0.05)"); });
    for (auto& t : fill) t.join();
    TerminateOthers(*admin);
    // Even the first call, made when the idle connections have just died, must succeed without the
    // caller trying again.
    for (int i = 0; i < 3; ++i) {
      util::Status status = c.call();
      EXPECT_TRUE(status) << c.name << ": " << status.error().message();
    }
  }
  auto rows = pool->Exec("SELECT n, count(*) FROM survivors GROUP BY n ORDER BY n");
  ASSERT_TRUE(rows);
  // Exec, Transact and WithSession insert 1, 2 and 3, and Ping inserts nothing, hence three
  // groups. Three calls each must leave exactly three rows: more would mean a statement was
  // repeated, fewer that one was lost.
  ASSERT_EQ(rows->size(), 3u);
  for (const auto& row : *rows) EXPECT_EQ(row[1].as<int>(), 3) << row[0].as<int>();
}

TEST(Pool, TransactionThatRanStatementsIsNotRepeated) {
  auto pool = OpenPool();
  auto admin = OpenPool();
  ASSERT_TRUE(pool && admin);
  ASSERT_TRUE(pool->Exec("CREATE TABLE once (n int)"));
  int calls = 0;
  util::Status status = pool->Transact([&](Tx& tx) -> util::Status {
    // Counts the runs of the callback, since a silent second run could otherwise succeed on a new
    // connection and hide the break.
    ++calls;
    if (auto r = tx.Exec("INSERT INTO once VALUES (1)"); !r) return util::Fail(r.error());
    auto pid = tx.Exec("SELECT pg_backend_pid()");
    if (!pid) return util::Fail(pid.error());
    (void)admin->Exec("SELECT pg_terminate_backend($1)", {(*pid)[0][0].as<int>()});
    // Gives the signalled session time to end, so that the second insert meets a broken
    // connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (auto r = tx.Exec("INSERT INTO once VALUES (2)"); !r) return util::Fail(r.error());
    return util::Ok();
  });
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(kErrConnectionBroken)) << status.error().message();
  EXPECT_EQ(calls, 1);
  auto rows = pool->Exec("SELECT count(*) FROM once");
  ASSERT_TRUE(rows);
  // The first insert was never committed, so it goes with its session.
  EXPECT_EQ((*rows)[0][0].as<int>(), 0);
}

TEST(Pool, NulInAParameterFailsInsteadOfCuttingTheValue) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->Exec("CREATE TABLE texts (t text)"));
  // The explicit length of 7 keeps the NUL and the "x" after it; built from the bare literal, the
  // string would end after "en-GB".
  auto failed = pool->Exec("INSERT INTO texts VALUES ($1)", {std::string("en-GB\0x", 7)});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(util::kErrInvalidRequest));
  auto rows = pool->Exec("SELECT count(*) FROM texts");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0].as<int>(), 0);
}

TEST(Pool, OpenFailsForAnUnreachableServer) {
  // To libpq a host that begins with a slash is a directory of Unix sockets, so no name lookup or
  // network is involved. The connect_timeout among the expected keys is not in this string;
  // opening adds it.
  auto pool = Pool::Open("host=/nonexistent-socket-dir port=5432 user=x dbname=x");
  ASSERT_FALSE(pool);
  EXPECT_EQ(pool.error().message(),
            "cannot connect to PostgreSQL (keys: host, port, user, dbname, connect_timeout): no server at the socket");
  EXPECT_TRUE(pool.error().Is(kErrConnectionBroken)) << "no connection is a lost connection to its callers";
}

TEST(Pool, SessionLockIsHeldByOneSessionUntilItOrItsConnectionEnds) {
  auto pool = OpenPool();
  auto admin = OpenPool();
  ASSERT_TRUE(pool && admin);
  // Below 2^32, so pg_locks shows the whole key in objid, and the query further down can match on
  // that column alone.
  constexpr int64_t kKey = 5550001;
  // TryLockSession has two kinds of "no": an error, reported here as a test failure, and a null
  // lock when the key is held. Both come back as null.
  auto try_lock = [&](int64_t key) {
    auto lock = pool->TryLockSession(key);
    EXPECT_TRUE(lock) << (lock ? "" : lock.error().message());
    return lock ? std::move(*lock) : nullptr;
  };
  const int open_before = pool->GetStats().open;
  auto first = try_lock(kKey);
  ASSERT_TRUE(first);
  EXPECT_EQ(pool->GetStats().open, open_before) << "the lock's connection is not one of the pool's";
  EXPECT_FALSE(try_lock(kKey)) << "held by the first";
  EXPECT_TRUE(try_lock(kKey + 1)) << "another key is free";

  first.reset();
  auto second = try_lock(kKey);
  ASSERT_TRUE(second) << "released with its holder";

  // The server ends the holder's session: the lock goes with it.
  ASSERT_TRUE(
      admin->Exec("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE "
                  "datname = current_database()) AND locktype = 'advisory' AND objsubid = 1 AND objid = $1",
                  {kKey}));
  std::unique_ptr<SessionLock> third;
  // The server frees the lock only when the ended session is gone, so the attempt is repeated for
  // up to 100 times 50 ms, about 5 s.
  for (int i = 0; i < 100 && !third; ++i) {
    third = try_lock(kKey);
    if (!third) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(third);
  second.reset();  // its connection is gone; letting it go is harmless
  // An advisory lock belongs to its session, so dropping the stale second must not free the key
  // that third has taken.
  EXPECT_FALSE(try_lock(kKey)) << "the third still holds it";
}

TEST(Pool, LockSessionWaitsForTheHolder) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  constexpr int64_t kKey = 5550011;
  auto first = pool->TryLockSession(kKey);
  ASSERT_TRUE(first && *first);
  std::atomic<bool> taken{false};
  std::unique_ptr<SessionLock> second;
  std::thread waiter([&] {
    auto lock = pool->LockSession(kKey);
    EXPECT_TRUE(lock) << (lock ? "" : lock.error().message());
    if (lock) second = std::move(*lock);
    taken = true;
  });
  bool waiting = false;
  // An entry not granted proves that the waiter is queued at the server and not merely slow to
  // start. The wait is bounded at 400 times 25 ms, about 10 s.
  for (int i = 0; i < 400 && !waiting; ++i) {
    auto rows = pool->Exec(
        "SELECT 1 FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE datname = current_database()) AND "
        "locktype = 'advisory' AND objsubid = 1 AND objid = $1 AND NOT granted",
        {kKey});
    waiting = rows && !rows->empty();
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(waiting);
  EXPECT_FALSE(taken) << "taken while the first holds it";
  // Releases the lock by destroying it, before the join: the waiter cannot return from LockSession
  // while the first holds the key.
  first->reset();
  waiter.join();
  EXPECT_TRUE(second);
  auto third = pool->TryLockSession(kKey);
  ASSERT_TRUE(third);
  // The call itself succeeds; the null lock inside the result says the key is held. The join above
  // makes it valid to rely on second here.
  EXPECT_FALSE(*third) << "the waiter holds it now";
}

TEST(Pool, SessionLockTellsAWaiterAndALostHold) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  // Above 2^32, so that both halves of the key count.
  constexpr int64_t kKey = (int64_t{7} << 32) + 5550021;
  auto held = pool->TryLockSession(kKey);
  ASSERT_TRUE(held && *held);
  // Shares the upper half of the key, 7, and differs in the lower, 5550022 against 5550021, so a
  // check of the upper half alone would mix the two up.
  auto other = pool->TryLockSession(kKey + 1);
  ASSERT_TRUE(other && *other);
  auto wanted = (*held)->Wanted();
  ASSERT_TRUE(wanted) << wanted.error().message();
  EXPECT_FALSE(*wanted);

  std::unique_ptr<SessionLock> second;
  std::thread waiter([&] {
    auto lock = pool->LockSession(kKey);
    if (lock) second = std::move(*lock);
  });
  bool seen = false;
  for (int i = 0; i < 400 && !seen; ++i) {
    wanted = (*held)->Wanted();
    ASSERT_TRUE(wanted) << wanted.error().message();
    seen = *wanted;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(seen) << "the waiter is seen";
  wanted = (*other)->Wanted();
  ASSERT_TRUE(wanted);
  EXPECT_FALSE(*wanted) << "nobody waits for the other key";

  // The server ends the holder's session: the hold is lost, and the waiter
  // has the lock.
  ASSERT_TRUE(
      pool->Exec("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE database = (SELECT oid FROM pg_database WHERE "
                 "datname = current_database()) AND locktype = 'advisory' AND objsubid = 1 "
                 "AND classid = $1 AND objid = $2 AND granted",
                 {kKey >> 32, kKey & 0xffffffff}));
  waiter.join();
  EXPECT_TRUE(second);
  // Once the session has ended, Wanted must give an error and not a plain false, or the holder
  // would go on believing it has the lock.
  wanted = (*held)->Wanted();
  ASSERT_FALSE(wanted);
  EXPECT_TRUE(wanted.error().Is(kErrSessionLockLost)) << wanted.error().message();
  EXPECT_TRUE(wanted.error().Is(kErrConnectionBroken)) << "the connection broke";
  wanted = second->Wanted();
  ASSERT_TRUE(wanted) << wanted.error().message();
  EXPECT_FALSE(*wanted);
}

// Deployments may keep their databases on one server; a session waiting for
// the same key in another database waits for a lock of its own.
TEST(Pool, SessionLockIsNotWantedFromAnotherDatabase) {
  auto pool = OpenPool();
  auto elsewhere = OpenPool(testsupport::OtherTestDatabaseDSN());
  ASSERT_TRUE(pool && elsewhere);
  constexpr int64_t kKey = (int64_t{7} << 32) + 5550022;
  auto held = pool->TryLockSession(kKey);
  ASSERT_TRUE(held && *held);
  auto held_elsewhere = elsewhere->TryLockSession(kKey);
  ASSERT_TRUE(held_elsewhere && *held_elsewhere) << "the key is free in the other database";

  // The lock it gets in the end is a discarded temporary, released at once.
  std::thread waiter([&] { (void)elsewhere->LockSession(kKey); });
  auto waiting = [&] {
    // Not limited to the current database, unlike the queries in the tests above, because the
    // waiter's entry belongs to the other one.
    auto rows = pool->Exec(
        "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND classid = $1 AND objid = $2",
        {kKey >> 32, kKey & 0xffffffff});
    return rows && (*rows)[0][0].as<int>() == 1;
  };
  bool seen = false;
  for (int i = 0; i < 400 && !(seen = waiting()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  auto wanted = (*held)->Wanted();
  // Release and join come before the assertions: a failed ASSERT returns, and destroying a thread
  // that is still joinable ends the process.
  held_elsewhere->reset();
  waiter.join();
  // Checked first, since a false from Wanted means something only if a session really was waiting
  // when it was asked.
  ASSERT_TRUE(seen) << "a session waits in the other database";
  ASSERT_TRUE(wanted) << wanted.error().message();
  EXPECT_FALSE(*wanted);
}

}  // namespace pool_test_cc
}  // namespace
}  // namespace db
