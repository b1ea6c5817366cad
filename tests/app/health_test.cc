/*
 * Starts a PostgreSQL cluster of the test's own and a service on it, then stops the cluster and
 * checks that the health endpoint reports the loss.
 */
#include <gtest/gtest.h>

#include "app/own_cluster.h"
#include "app/service_process.h"

namespace app {
namespace {
namespace health_test_cc {

using testing::OwnCluster;
using testing::ServiceProcess;

TEST(Health, DownWhenPostgresStops) {
  OwnCluster cluster;
  ASSERT_TRUE(cluster.started());
  ServiceProcess service(ServiceProcess::Env{{"POSTGRES_DSN", cluster.dsn()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  // Stopped only once the service is ready, so what is tested is a database lost while running,
  // not a failed start.
  cluster.Stop();
  auto start = std::chrono::steady_clock::now();
  auto res = service.Client().Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, R"({"status":"down"})");
  EXPECT_TRUE(service.WaitOutput("事件: PostgreSQL连接打开失败\n错误: ")) << service.Output();
}

}  // namespace health_test_cc
}  // namespace
}  // namespace app
