/*
 * Runs the same SQL through db::Pool with and without statement preparation against a real
 * PostgreSQL database, and checks that preparing changes neither results nor error texts. The
 * helpers open a pool of one connection, read back what its session holds in
 * pg_prepared_statements, and turn results into comparable text. That view lists the statements of
 * the session asking, so a count has to go through the same pool that ran the statements. Pools
 * opened in one test share the database but not the session, which lets one of them change a table
 * behind the other's back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/statement.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace prepared_statements_test_cc {

// A pool of one connection, so that every statement meets the same cache.
std::shared_ptr<Pool> OneConnectionPool(size_t prepared) {
  // Prepared statements end with their session, so the one connection also has to stay open while
  // idle: if it were closed between calls, the next query would meet an empty session.
  PoolOptions options;
  options.max_open = 1;
  options.max_idle = 1;
  options.prepared_statements = prepared;
  auto pool = Pool::Open(testsupport::TestDatabaseDSN(), options);
  EXPECT_TRUE(pool) << (pool ? "" : pool.error().message());
  // A function that returns a value cannot use ASSERT, so a failed open is recorded above and
  // handed on as null; callers assert on the pointer before using it.
  return pool ? *pool : nullptr;
}

// The statements prepared in the pool's one session. Without parameters
// this query is never prepared itself.
int PreparedCount(Pool& pool) {
  // A failed query gives -1, which fails the callers' checks for a count above zero and for a
  // count of exactly zero alike.
  auto rows = pool.Exec("SELECT count(*) FROM pg_prepared_statements");
  EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
  return rows ? (*rows)[0][0].as<int>() : -1;
}

// A result as text: its column names, then each row's fields, NULL apart.
std::string Render(const util::Result<pqxx::result>& r) {
  // Errors become text too, so a failing statement is compared by its message just as a result is
  // by its rows. One row with t = a and n = 1 renders as "t|n|", a newline, then "a|1|"; an empty
  // result still shows its column names.
  if (!r) return "error: " + r.error().message();
  std::string out;
  for (pqxx::row::size_type c = 0; c < r->columns(); ++c) out += std::string(r->column_name(c)) + "|";
  for (const auto& row : *r) {
    out += "\n";
    for (const auto& field : row) out += field.is_null() ? std::string("NULL|") : field.as<std::string>() + "|";
  }
  return out;
}

// The pool with a capacity of 0 supplies the expected text for each case, so the cases carry no
// literal results. Both pools have to see the same rows, which is why the table is filled once,
// before any case runs.
TEST(PreparedStatements, GiveTheResultsAndErrorsOfUnnamedOnes) {
  auto unnamed = OneConnectionPool(0);
  auto prepared = OneConnectionPool(256);
  ASSERT_TRUE(unnamed && prepared);
  // Several commands fit in one string because no parameters are passed; PostgreSQL takes a single
  // command when there are some. The rows are fixed by n: year 2001 needs n % 30 = 11, which gives
  // the seven ids 11, 41, up to 191, and the 100 odd ids have a null genre for the NULL parameter
  // to match.
  ASSERT_TRUE(prepared->Exec(
      "CREATE TABLE films (id bigint PRIMARY KEY, title text, year int, tags jsonb);"
      "INSERT INTO films SELECT n, 'Film ' || n || CASE WHEN n % 3 = 0 THEN ' 故事' ELSE '' END, 1990 + n % 30, "
      "jsonb_build_object('genre', CASE WHEN n % 2 = 0 THEN 'Drama' END) FROM generate_series(1, 200) n;"
      "ANALYZE films"));
  struct Case {
    const char* name;
    const char* sql;
    Params params;
  } cases[] = {
      {"typed by its column", "SELECT id, title FROM films WHERE year = $1 ORDER BY id", {2001}},
      {"text with quotes and Han characters", "SELECT $1 AS t, length($1) AS n", {"it's 故事; --"}},
      {"NULL parameter", "SELECT count(*) FROM films WHERE tags->>'genre' IS NOT DISTINCT FROM $1", {nullptr}},
      {"array parameter",
       "SELECT array_agg(id ORDER BY id) FROM films WHERE id = ANY($1::bigint[])",
       {"{3,1,200,999}"}},
      {"page of a range",
       "SELECT id FROM films WHERE year > $1 ORDER BY year DESC, id LIMIT $2 OFFSET $3",
       {2010, 5, 3}},
      {"pattern", "SELECT count(*) FROM films WHERE title ILIKE $1", {"%故事%"}},
      {"boolean and timestamp",
       "SELECT $1::boolean, $2::timestamptz AT TIME ZONE 'UTC'",
       {true, "2024-02-29T23:59:59.5Z"}},
      {"error at execution", "SELECT 10 / $1::int", {0}},
      {"value of the wrong type", "SELECT id FROM films WHERE year = $1", {"nineteen"}},
      {"syntax error", "SELEC $1", {1}},
  };
  for (const Case& c : cases) {
    const std::string want = Render(unnamed->Exec(c.sql, c.params));
    // Past the fifth run the server may switch a statement to its generic plan.
    for (int run = 0; run < 8; ++run) {
      EXPECT_EQ(Render(prepared->Exec(c.sql, c.params)), want) << c.name << ", run " << run;
    }
  }
  // If nothing had been prepared, the loop above would have compared unnamed runs with unnamed
  // runs and passed; these two counts prove that the pools really differed.
  EXPECT_GT(PreparedCount(*prepared), 0) << "the statements should have run prepared";
  EXPECT_EQ(PreparedCount(*unnamed), 0);
}

// How often the server ran the session's prepared statement of that text
// with a generic plan; -1 when the session holds no such statement.
int GenericPlans(Pool& pool, const std::string& sql) {
  // The sum over no rows is NULL, which becomes -1, while a failed query gives -2, so the two stay
  // apart. The text is spliced into a quoted literal and must match the prepared one exactly, so
  // it may hold no single quote.
  auto rows =
      pool.Exec("SELECT coalesce(sum(generic_plans), -1) FROM pg_prepared_statements WHERE statement = '" + sql + "'");
  EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
  return rows ? (*rows)[0][0].as<int>() : -2;
}

// From its sixth run on, the server may run a prepared statement with its
// generic plan, planned for no value in particular; one run for its values
// is planned for the values it gets on every run, the seventh as the first.
TEST(PreparedStatements, StatementsRunForTheirValuesAreNeverPlannedGenerically) {
  auto pool = OneConnectionPool(256);
  ASSERT_TRUE(pool);
  // Of the 2000 rows, the 20 whose n is a multiple of 100 are 'Series', hence the expected count
  // for the rare kind.
  ASSERT_TRUE(
      pool->Exec("CREATE TABLE shelf (id bigint PRIMARY KEY, kind text, title text);"
                 "INSERT INTO shelf SELECT n, CASE WHEN n % 100 = 0 THEN 'Series' ELSE 'Movie' END, 'Title ' || n "
                 "FROM generate_series(1, 2000) n; CREATE INDEX ON shelf (kind); ANALYZE shelf"));
  const std::string by_id = "SELECT title FROM shelf WHERE id = $1";
  const std::string by_kind = "SELECT count(*) FROM shelf WHERE kind = $1";
  struct Case {
    const char* name;
    const std::string& sql;
    Params params;
    std::string want;
  } cases[] = {
      {"one row by key", by_id, {700}, "Title 700"},
      {"a rare kind", by_kind, {"Series"}, "20"},
  };
  for (const Case& c : cases) {
    for (int run = 1; run <= 7; ++run) {
      auto prepared = pool->Exec(c.sql, c.params);
      // The added "AND true" leaves the result alone but makes a different statement text, so
      // GenericPlans can look up this variant apart from the one Exec prepared.
      auto for_values = pool->ExecForValues(c.sql + " AND true", c.params);
      ASSERT_TRUE(prepared && for_values) << c.name << ", run " << run;
      EXPECT_EQ((*prepared)[0][0].as<std::string>(), c.want) << c.name << ", run " << run;
      EXPECT_EQ((*for_values)[0][0].as<std::string>(), c.want) << c.name << ", run " << run;
    }
    EXPECT_EQ(GenericPlans(*pool, c.sql + " AND true"), -1) << c.name << ": kept prepared";
  }
  // The control: a statement whose generic plan costs what its custom plans
  // cost is run generically once prepared.
  EXPECT_GT(GenericPlans(*pool, by_id), 0);
}

// Eight statement texts compete for three places, so most of them must have been dropped by the
// time the second round asks for them again.
TEST(PreparedStatements, StayBoundedAndEvictedOnesStillRun) {
  constexpr size_t kCapacity = 3;
  auto pool = OneConnectionPool(kCapacity);
  ASSERT_TRUE(pool);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 8; ++k) {
      // k is part of the text, not a parameter, so each k is a statement of its own; for k = 3 the
      // text ends in "+ 3" and the result is 103.
      const std::string sql = "SELECT $1::int + " + std::to_string(k);
      for (int run = 0; run < 2; ++run) {
        auto rows = pool->Exec(sql, {100});
        ASSERT_TRUE(rows) << sql << ": " << rows.error().message();
        EXPECT_EQ((*rows)[0][0].as<int>(), 100 + k) << sql;
      }
      int count = PreparedCount(*pool);
      EXPECT_GT(count, 0) << sql;
      EXPECT_LE(count, static_cast<int>(kCapacity)) << sql;
    }
  }
  // A replaced connection would also keep the count low, by starting with an empty session; one
  // open connection at the end goes with statements having been dropped one by one.
  EXPECT_EQ(pool->GetStats().open, 1);
}

// A prepared SELECT * whose table changes, or a session that loses its
// prepared statements, is run again unprepared, not failed.
TEST(PreparedStatements, RecoverWhenTheSessionNoLongerMatchesThem) {
  auto pool = OneConnectionPool(256);
  auto other_instance = OneConnectionPool(256);
  ASSERT_TRUE(pool && other_instance);
  struct Case {
    const char* name;
    Pool* by;
    const char* change;  // %t is the table
    int columns_after;
  } cases[] = {
      {"column added on the same connection", pool.get(), "ALTER TABLE %t ADD COLUMN extra text DEFAULT 'x'", 3},
      {"column added by another instance", other_instance.get(), "ALTER TABLE %t ADD COLUMN extra text DEFAULT 'x'", 3},
      {"column dropped by another instance", other_instance.get(), "ALTER TABLE %t DROP COLUMN name", 1},
      {"statements discarded", pool.get(), "DISCARD ALL", 2},
      {"statements deallocated", pool.get(), "DEALLOCATE ALL", 2},
  };
  // Each case gets its own table, so a column added or dropped in one case does not alter the
  // column counts expected in the next.
  int n = 0;
  for (const Case& c : cases) {
    const std::string table = "shifting_" + std::to_string(n++);
    ASSERT_TRUE(pool->Exec("CREATE TABLE " + table + " (id int, name text); INSERT INTO " + table +
                           " VALUES (1, 'one'), (2, 'two')"));
    const std::string select = "SELECT * FROM " + table + " WHERE id = $1";
    // Repeated runs get the select prepared before the change; without that there would be no
    // outdated statement to recover from.
    for (int run = 0; run < 3; ++run) ASSERT_TRUE(pool->Exec(select, {1})) << c.name;
    ASSERT_GT(PreparedCount(*pool), 0) << c.name;
    std::string change = c.change;
    // DISCARD ALL and DEALLOCATE ALL name no table, so they hold no %t and are sent as they stand.
    if (size_t at = change.find("%t"); at != std::string::npos) change.replace(at, 2, table);
    ASSERT_TRUE(c.by->Exec(change)) << c.name;
    // A transaction, which nobody repeats, meets the change first.
    EXPECT_TRUE(pool->Transact([&](Tx& tx) -> util::Status {
      // In PostgreSQL an error aborts the whole transaction, so the select has to succeed here
      // without a failed attempt before it on the same transaction.
      auto rows = tx.Exec(select, {1});
      if (!rows) return util::Fail(rows.error());
      EXPECT_EQ(static_cast<int>(rows->columns()), c.columns_after) << c.name;
      return util::Ok();
    })) << c.name;
    for (int run = 0; run < 3; ++run) {
      auto rows = pool->Exec(select, {2});
      ASSERT_TRUE(rows) << c.name << ", run " << run << ": " << rows.error().message();
      ASSERT_EQ(rows->size(), 1u) << c.name;
      EXPECT_EQ(static_cast<int>(rows->columns()), c.columns_after) << c.name;
      EXPECT_EQ((*rows)[0][0].as<int>(), 2) << c.name;
    }
  }
  EXPECT_EQ(pool->GetStats().open, 1);
}

TEST(PreparedStatements, LogFailuresWithoutValuesAndRecoveriesNotAtAll) {
  auto pool = OneConnectionPool(256);
  auto other_instance = OneConnectionPool(256);
  ASSERT_TRUE(pool && other_instance);
  ASSERT_TRUE(pool->Exec("CREATE TABLE logged (id int)"));
  const std::string select = "SELECT * FROM logged WHERE id = $1";
  const std::string divide = "SELECT $1::int / $2::int";
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(pool->Exec(select, {1}));
    ASSERT_TRUE(pool->Exec(divide, {424242, 2}));
  }
  // The change comes from the other session, so the pool still holds a statement prepared for one
  // column when it next runs the select.
  ASSERT_TRUE(other_instance->Exec("ALTER TABLE logged ADD COLUMN extra int"));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(pool->Exec(select, {1}));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a recovered statement is no failure";
  ::testing::internal::CaptureStdout();
  // The statement text must be in the log and the value must not. 424242 is long and distinctive,
  // so finding it would mean the parameter was logged, whereas a short number could turn up by
  // chance.
  EXPECT_FALSE(pool->Exec(divide, {424242, 0}));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("division by zero"), std::string::npos) << log;
  EXPECT_NE(log.find(divide), std::string::npos) << log;
  EXPECT_EQ(log.find("424242"), std::string::npos) << log;
}

TEST(PreparedStatements, UnsendableParametersAreRejectedBeforeSending) {
  auto pool = OneConnectionPool(256);
  ASSERT_TRUE(pool);
  ASSERT_TRUE(pool->Exec("CREATE TABLE notes (t text)"));
  const std::string insert = "INSERT INTO notes VALUES ($1)";
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(pool->Exec(insert, {"fine"}));
  struct Case {
    const char* name;
    // A std::string, because the first value holds a NUL: its length of 7 counts five letters and
    // signs, the NUL and the x, where a plain C string would end after "en-GB".
    std::string value;
  } cases[] = {
      {"NUL", std::string("en-GB\0x", 7)},
      {"invalid UTF-8", "caf\xe9"},
      {"overlong UTF-8", "\xc0\xaf"},
  };
  for (const Case& c : cases) {
    auto failed = pool->Exec(insert, {c.value});
    ASSERT_FALSE(failed) << c.name;
    EXPECT_TRUE(failed.error().Is(util::kErrInvalidRequest)) << c.name << ": " << failed.error().message();
  }
  // The same connection must still accept a good value after the refusals. The final list holds
  // the three early rows and this one, which shows that no refused value was stored.
  ASSERT_TRUE(pool->Exec(insert, {"after"}));
  auto rows = pool->Exec("SELECT string_agg(t, ',' ORDER BY t) FROM notes");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0][0].as<std::string>(), "after,fine,fine,fine");
}

}  // namespace prepared_statements_test_cc
}  // namespace
}  // namespace db
