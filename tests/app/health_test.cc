#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/service_process.h"

namespace app {
namespace {

using testing::ServiceProcess;

// A PostgreSQL cluster of this test alone, so that it can be stopped.
class OwnCluster {
 public:
  OwnCluster() {
    script_ = std::string(ZEQ_TEST_DATA_DIR) + "/../../scripts/pg-local";
    // Outside the private temporary folder: the server may run as another user.
    char pattern[] = "/tmp/zeq-health-pg-XXXXXX";
    cluster_ = mkdtemp(pattern);
    std::string out = dir_.path() + "/dsn";
    started_ = std::system((script_ + " start " + cluster_ + " > " + out).c_str()) == 0;
    std::ifstream in(out);
    std::getline(in, dsn_);
  }
  ~OwnCluster() {
    Stop();
    std::filesystem::remove_all(cluster_);
  }
  void Stop() { (void)std::system((script_ + " stop " + cluster_).c_str()); }
  bool started() const { return started_; }
  const std::string& dsn() const { return dsn_; }

 private:
  testsupport::TempDir dir_;
  std::string script_;
  std::string cluster_;
  std::string dsn_;
  bool started_ = false;
};

TEST(Health, DownWhenPostgresStops) {
  OwnCluster cluster;
  ASSERT_TRUE(cluster.started());
  ServiceProcess service(ServiceProcess::Env{{"POSTGRES_DSN", cluster.dsn()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  cluster.Stop();
  auto start = std::chrono::steady_clock::now();
  auto res = service.Client().Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, R"({"status":"down"})");
  EXPECT_TRUE(service.WaitOutput("事件: PostgreSQL连接打开失败\n错误: ")) << service.Output();
}

}  // namespace
}  // namespace app
