#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "db/dsn.h"
#include "db/pool.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace postgres_fixture_test_cc {

TEST(ConnString, LibpqForm) {
  struct Case {
    const char* dsn;
    const char* want;
  };
  const Case cases[] = {
      {"host=/run/pg user=zeq dbname=zeq port=5432 sslmode=disable TimeZone=UTC",
       "host='/run/pg' user='zeq' dbname='zeq' port='5432' sslmode='disable' options='-c TimeZone=UTC' "
       "connect_timeout=5"},
      {"host=x connect_timeout=2", "host='x' connect_timeout='2'"},
      {"host='a b' password='it\\'s'", "host='a b' password='it\\'s' connect_timeout=5"},
      {"postgres://u@h/db", "postgres://u@h/db?connect_timeout=5"},
      {"postgresql://u@h/db?sslmode=disable", "postgresql://u@h/db?sslmode=disable&connect_timeout=5"},
      {"postgres://u@h/db?connect_timeout=1", "postgres://u@h/db?connect_timeout=1"},
      // Only the query sets a keyword: a password or a database may hold its name.
      {"postgres://u:connect_timeout=1@h/db", "postgres://u:connect_timeout=1@h/db?connect_timeout=5"},
      {"postgres://u@h/connect_timeout=1", "postgres://u@h/connect_timeout=1?connect_timeout=5"},
      {"postgres://u@h/db?", "postgres://u@h/db?connect_timeout=5"},
      {"postgres://u@h/db?sslmode=disable&", "postgres://u@h/db?sslmode=disable&connect_timeout=5"},
      // The query begins where libpq begins it: not at a '?' of the user part
      // or inside an IPv6 host's brackets.
      {"postgresql://?zeq:pw@h/db", "postgresql://?zeq:pw@h/db?connect_timeout=5"},
      {"postgresql://?connect_timeout=1@h/db", "postgresql://?connect_timeout=1@h/db?connect_timeout=5"},
      {"postgres://u@[::?x]:5432/db", "postgres://u@[::?x]:5432/db?connect_timeout=5"},
  };
  for (const Case& c : cases) {
    auto conn = ToLibpqConnString(c.dsn);
    ASSERT_TRUE(conn) << c.dsn << ": " << conn.error().message();
    EXPECT_EQ(*conn, c.want) << c.dsn;
  }
}

// A string that does not parse is refused before it reaches libpq or the
// server, and the refusal names its keys, never a piece of a value: a
// second word of an unquoted password is no server setting.
TEST(ConnString, UnparsableStringsNameTheirKeysOnly) {
  struct Case {
    const char* dsn;
    const char* want;
    const char* secret;
  };
  const Case cases[] = {
      {"host=/run/pg user=zeq password=PwSec Secret4 dbname=zeq",
       R"(invalid POSTGRES_DSN: a word without "=" (keys: host, user, password, dbname))", "Secret4"},
      {"host=x password='PwSec Secret5",
       "invalid POSTGRES_DSN: a quoted value without its closing quote (keys: host, "
       "password)",
       "Secret5"},
      {"=Secret6 host=x", "invalid POSTGRES_DSN: a value without key (keys: host)", "Secret6"},
      {"postgresql://zeq:PwSec%zzret2@/zeq?host=/tmp&sslmode=disable",
       "invalid POSTGRES_DSN: not a connection URI that parses (keys: user, password, dbname, host, sslmode)",
       "zzret2"},
      {"postgres://zeq@[::1:5432/db",
       "invalid POSTGRES_DSN: not a connection URI that parses (keys: user, host, "
       "dbname)",
       "::1"},
      {"postgres://h/db?Secret7", "invalid POSTGRES_DSN: not a connection URI that parses (keys: host, dbname)",
       "Secret7"},
  };
  for (const Case& c : cases) {
    auto conn = ToLibpqConnString(c.dsn);
    ASSERT_FALSE(conn) << c.dsn << " gave " << *conn;
    EXPECT_EQ(conn.error().message(), c.want) << c.dsn;
    EXPECT_EQ(conn.error().message().find(c.secret), std::string::npos) << c.dsn;
  }
}

// libpq's connection messages quote the value they stumbled on; a failed
// connection is told by the string's keys and the kind of failure only.
TEST(ConnString, ConnectFailuresNameKeysAndKindOnly) {
  struct Case {
    const char* dsn;
    const char* want;
    std::vector<const char*> secrets;
  };
  const Case cases[] = {
      // An unescaped "@" in the password leaves its second part in the host.
      {"postgresql://zeq:Pw@Secret9@127.0.0.1/zeq",
       "cannot connect to PostgreSQL (keys: user, password, host, dbname, connect_timeout): host name not resolved",
       {"Pw", "Secret9"}},
      // An unescaped "/" makes the password the port.
      {"postgresql://zeq:Pw1x/Secret10@127.0.0.1/zeq",
       "cannot connect to PostgreSQL (keys: host, port, dbname, connect_timeout): invalid connection option value",
       {"Pw1x", "Secret10"}},
      {"host=127.0.0.1 port=1 user=zeq password=Secret11",
       "cannot connect to PostgreSQL (keys: host, port, user, password, connect_timeout): connection refused",
       {"Secret11"}},
      {"host=127.0.0.1 port=5432x password=Secret12",
       "cannot connect to PostgreSQL (keys: host, port, password, connect_timeout): invalid connection option value",
       {"5432x", "Secret12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    auto conn_string = ToLibpqConnString(c.dsn);
    ASSERT_TRUE(conn_string) << conn_string.error().message();
    auto conn = Connect(*conn_string);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().message(), c.want);
    for (const char* secret : c.secrets) EXPECT_EQ(conn.error().message().find(secret), std::string::npos) << secret;
  }
}

TEST(ConnString, WithKeepalives) {
  struct Case {
    const char* conn;
    const char* want;
  };
  const Case cases[] = {
      {"host='x' connect_timeout=5",
       "host='x' connect_timeout=5 keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3"},
      {"host='x' keepalives_idle='5' keepalives='0'",
       "host='x' keepalives_idle='5' keepalives='0' "
       "keepalives_interval=10 keepalives_count=3"},
      {"postgres://u@h/db",
       "postgres://u@h/db?keepalives=1&keepalives_idle=30&keepalives_interval=10&keepalives_count=3"},
      {"postgres://u@h/db?connect_timeout=5&keepalives_count=9",
       "postgres://u@h/db?connect_timeout=5&keepalives_count=9&keepalives=1&keepalives_idle=30&"
       "keepalives_interval=10"},
      // A query that ends in its separator gets no empty parameter, which libpq refuses.
      {"postgres://u@h/db?connect_timeout=5&keepalives=0&",
       "postgres://u@h/db?connect_timeout=5&keepalives=0&keepalives_idle=30&keepalives_interval=10&"
       "keepalives_count=3"},
      // A '?' inside an IPv6 host's brackets begins no query, so the query's keepalives stay.
      {"postgres://[::?x]/db?keepalives=0",
       "postgres://[::?x]/db?keepalives=0&keepalives_idle=30&keepalives_interval=10&keepalives_count=3"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithKeepalives(c.conn), c.want) << c.conn;
}

TEST(TestDatabase, TalksToPostgres) {
  const std::string& dsn = testsupport::TestDatabaseDSN();
  ASSERT_FALSE(dsn.empty());
  pqxx::connection conn(*ToLibpqConnString(dsn + " TimeZone=UTC"));
  pqxx::work tx(conn);
  tx.exec("CREATE TABLE probe (id integer PRIMARY KEY, name text NOT NULL)");
  tx.exec_params("INSERT INTO probe VALUES ($1, $2)", 1, "某剧");
  auto row = tx.exec1("SELECT name, current_setting('TimeZone') FROM probe WHERE id = 1");
  EXPECT_EQ(row[0].as<std::string>(), "某剧");
  EXPECT_EQ(row[1].as<std::string>(), "UTC");
  EXPECT_NE(conn.dbname(), std::string("postgres"));
}

}  // namespace postgres_fixture_test_cc
}  // namespace
}  // namespace db
