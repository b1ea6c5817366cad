#include <gtest/gtest.h>

#include "db/healthcheck/postgres.h"
#include "db/init_db.h"
#include "logging/capture.h"
#include "logging/main_logger.h"
#include "support/postgres.h"

namespace db {
namespace {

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

}  // namespace
}  // namespace db
