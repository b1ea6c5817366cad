#include "db/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/postgres.h"

namespace db {
namespace {

std::shared_ptr<Pool> OpenPool(PoolOptions options = {}) {
  auto pool = Pool::Open(testsupport::TestDatabaseDSN(), options);
  EXPECT_TRUE(pool) << (pool ? "" : pool.error().message());
  return pool ? *pool : nullptr;
}

TEST(Pool, BoundParametersKeepValuesOutOfTheSQL) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->Exec("CREATE TABLE bound (id bigint, name text, flag boolean, note text)"));
  const std::string hostile = "x'); DROP TABLE bound; --";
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
  auto failed = pool->Transact([](Tx& tx) -> util::Status {
    if (auto r = tx.Exec("INSERT INTO ledger VALUES ($1)", {2}); !r) return util::Fail(r.error());
    return util::Fail("changed my mind");
  });
  EXPECT_FALSE(failed);
  EXPECT_THROW(pool->Transact([](Tx& tx) -> util::Status {
    (void)tx.Exec("INSERT INTO ledger VALUES ($1)", {3});
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  auto rows = pool->Exec("SELECT array_agg(n ORDER BY n)::text FROM ledger");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0].as<std::string>(), "{1}");
}

TEST(Pool, NeverOpensMoreThanTheLimit) {
  PoolOptions options;
  options.max_open = 3;
  options.max_idle = 2;
  auto pool = OpenPool(options);
  ASSERT_TRUE(pool);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (!pool->Exec("SELECT pg_sleep(0.05)")) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto rows = pool->Exec(
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
  ASSERT_TRUE(rows);
  EXPECT_LE((*rows)[0][0].as<int>(), 2);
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

TEST(Pool, OpenFailsForAnUnreachableServer) {
  auto pool = Pool::Open("host=/nonexistent-socket-dir port=5432 user=x dbname=x");
  ASSERT_FALSE(pool);
  EXPECT_NE(pool.error().message().find("/nonexistent-socket-dir"), std::string::npos) << pool.error().message();
}

}  // namespace
}  // namespace db
