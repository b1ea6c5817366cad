#include "db/server_fault.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "db/dsn.h"
#include "db/pool.h"
#include "db/statement.h"
#include "db/test_pool.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace server_fault_test_cc {

using testing::OpenPool;

// Faults of the server that no statement or value is to blame for carry an
// identity by their SQLSTATE, raised here as the server raises them;
// faults of the statement carry none.
TEST(ServerFault, IdentityBySQLState) {
  auto pool = OpenPool();
  ASSERT_TRUE(pool);
  struct Case {
    const char* sqlstate;
    const util::ErrorId* id;
  } cases[] = {
      {"57014", &kErrServerCannotServe},  // statement timeout or cancel
      {"25006", &kErrServerCannotServe},  // read-only transaction
      {"53100", &kErrServerCannotServe},  // disk full
      {"53200", &kErrServerCannotServe},  // out of memory
      {"53300", &kErrConnectionBroken},   // too many connections: no session to be had
      {"40001", &kErrServerCannotServe},  // serialization failure
      {"40P01", &kErrServerCannotServe},  // deadlock
      {"08006", &kErrConnectionBroken},   // connection failure
      {"57P01", &kErrConnectionBroken},   // administrator shutdown
      {"23505", nullptr},                 // unique violation
      {"22P02", nullptr},                 // invalid text representation
      {"42501", nullptr},                 // insufficient privilege
  };
  for (const Case& c : cases) {
    auto raised =
        pool->Exec(fmt::format("DO $$ BEGIN RAISE EXCEPTION 'raised' USING ERRCODE = '{}'; END $$", c.sqlstate));
    ASSERT_FALSE(raised) << c.sqlstate;
    EXPECT_TRUE(raised.error().message().starts_with("ERROR:")) << raised.error().message();
    for (const util::ErrorId* id : {&kErrServerCannotServe, &kErrConnectionBroken}) {
      EXPECT_EQ(raised.error().Is(*id), id == c.id) << c.sqlstate << " " << id->text;
    }
  }
}

TEST(ServerFault, AStatementTimeoutUnderAnotherSessionsLockAndAReadOnlyServer) {
  auto admin = OpenPool();
  ASSERT_TRUE(admin);
  ASSERT_TRUE(admin->Exec("CREATE TABLE held (n int)"));
  auto timed = OpenPool(testsupport::TestDatabaseDSN() + " statement_timeout=200");
  ASSERT_TRUE(timed);
  {
    pqxx::connection other(*ToLibpqConnString(testsupport::TestDatabaseDSN()));
    pqxx::work lock(other);
    lock.exec("LOCK TABLE held IN ACCESS EXCLUSIVE MODE");
    auto waited = timed->Exec("SELECT count(*) FROM held");
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().Is(kErrServerCannotServe)) << waited.error().message();
    auto in_tx = timed->Transact([](Tx& tx) -> util::Status {
      auto r = tx.Exec("INSERT INTO held VALUES ($1)", {1});
      return r ? util::Ok() : util::Fail(r.error());
    });
    ASSERT_FALSE(in_tx);
    EXPECT_TRUE(in_tx.error().Is(kErrServerCannotServe)) << in_tx.error().message();
  }
  auto read_only = OpenPool(testsupport::TestDatabaseDSN() + " default_transaction_read_only=on");
  ASSERT_TRUE(read_only);
  auto written = read_only->Exec("INSERT INTO held VALUES ($1)", {1});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().Is(kErrServerCannotServe)) << written.error().message();
  EXPECT_TRUE(timed->Exec("SELECT count(*) FROM held"));
}

}  // namespace server_fault_test_cc
}  // namespace
}  // namespace db
