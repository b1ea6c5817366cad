#include <gtest/gtest.h>

#include "db/dsn.h"
#include "db/healthcheck/postgres.h"
#include "db/init_db.h"
#include "logging/capture.h"
#include "logging/main_logger.h"
#include "support/postgres.h"

namespace db {
namespace {
namespace healthcheck_test_cc {

TEST(HealthCheck, UpAndDown) {
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  EXPECT_TRUE(healthcheck::CheckHealth(testsupport::TestDatabaseDSN()));
  EXPECT_TRUE(capture->records().empty());

  EXPECT_FALSE(healthcheck::CheckHealth("host=/nonexistent-socket-dir port=5432 user=x dbname=x"));
  auto records = capture->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, logging::Level::kError);
  EXPECT_NE(records[0].message.find("事件: PostgreSQL连接打开失败\n错误: "), std::string::npos) << records[0].message;
}

TEST(HealthCheck, WaitGivesUpAfterTheLimit) {
  EXPECT_FALSE(healthcheck::WaitForHealth("host=/nonexistent-socket-dir user=x dbname=x", std::chrono::seconds(0)));
  EXPECT_TRUE(healthcheck::WaitForHealth(testsupport::TestDatabaseDSN(), std::chrono::seconds(5)));
}

// A wait for a database that never comes says once what it waits for, for
// how long and what changes that, then a line per interval: never a line per
// check, and never the password.
TEST(HealthCheck, WaitSaysWhatItWaitsFor) {
  struct Case {
    std::chrono::milliseconds report_every;
    size_t min_lines, max_lines;  // "still waiting" lines over about 3 s of checks
  } cases[] = {{std::chrono::seconds(10), 0, 0}, {std::chrono::milliseconds(900), 2, 4}};
  for (const Case& c : cases) {
    auto capture = std::make_shared<logging::CaptureHook>();
    logging::MainLogger()->AddHook(capture);
    EXPECT_FALSE(healthcheck::WaitForHealth("host=/nonexistent-socket-dir port=5432 user=x dbname=x password=Secret13",
                                            std::chrono::milliseconds(2500), "ZEQ_WAIT", c.report_every));
    auto records = capture->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].level, logging::Level::kWarning);
    EXPECT_NE(records[0].message.find("事件: 等待PostgreSQL\n地址: host=/nonexistent-socket-dir port=5432 dbname=x "
                                      "user=x\n最长等待: 2 秒 (ZEQ_WAIT 可改)\n错误: cannot connect to PostgreSQL"),
              std::string::npos)
        << records[0].message;
    size_t lines = 0;
    for (const auto& record : records) {
      EXPECT_EQ(record.message.find("Secret13"), std::string::npos) << record.message;
      EXPECT_EQ(record.message.find("PostgreSQL连接打开失败"), std::string::npos) << record.message;
      lines += record.message.starts_with("仍在等待PostgreSQL: 已等待 ");
    }
    EXPECT_EQ(records.size(), 1 + lines);
    EXPECT_GE(lines, c.min_lines);
    EXPECT_LE(lines, c.max_lines);
  }
}

TEST(DescribeAddress, NamesWhereAndNeverTheSecrets) {
  struct Case {
    const char* conn_string;
    const char* address;
  } cases[] = {
      {"host=/run/pg port=5433 dbname=zeq user=zeq password=Secret13 sslmode=disable",
       "host=/run/pg port=5433 dbname=zeq user=zeq"},
      {"host='/work/my clone/.data/pg' user=postgres", "host='/work/my clone/.data/pg' user=postgres"},
      {"host='/tmp/it\\'s' dbname=x", "host='/tmp/it\\'s' dbname=x"},
      {"postgresql://zeq:Secret13@db1:5432,db2:5432/zeq?sslmode=require",
       "host=db1,db2 port=5432,5432 dbname=zeq user=zeq"},
      // A ':' or '@' of a password left unescaped: libpq reads its pieces
      // into the address, where they must not show.
      {"postgresql://zeq:Pw1x/Secret10@127.0.0.1/zeq", "host=zeq"},
      {"postgresql://zeq:Pw@Secret9@127.0.0.1/zeq", "dbname=zeq user=zeq"},
      {"sslmode=disable", "libpq's defaults"},
      {"host='open", "an unreadable connection string"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeAddress(c.conn_string), c.address) << c.conn_string;
}

TEST(InitDB, OpensThePoolOrReportsUnreachable) {
  util::Config config = util::GetDefaultConfig();
  config.Database.DSN = testsupport::TestDatabaseDSN();
  auto pool = InitDB(config, std::chrono::seconds(0));
  ASSERT_TRUE(pool);
  EXPECT_TRUE((*pool)->Ping());
  config.Database.DSN = "host=/nonexistent-socket-dir user=x dbname=x";
  auto down = InitDB(config, std::chrono::seconds(0));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message(), "postgres is not reachable");
}

}  // namespace healthcheck_test_cc
}  // namespace
}  // namespace db
