/*
 * Starts the real service with chosen environments and ports and judges it from outside, by its
 * HTTP answers, its exit status and the events in its output. Every test builds its own
 * ServiceProcess. A start that should succeed goes through WaitReady before its answers are
 * checked; one that should fail goes through WaitExit and must end with status 1. The port tests
 * put a second process on the port number of an existing listener and check both which processes
 * survive and what the newcomer reports.
 */
#include <gtest/gtest.h>
#include <pwd.h>

#include "app/own_cluster.h"
#include "app/service_process.h"
#include "app/tool/port.h"

namespace app {
namespace {
namespace startup_test_cc {

using testing::Identity;
using testing::ServiceProcess;

TEST(Startup, AnswersItsRootRoutes) {
  // APP_NAME comes back in the answer of /. The user that Identity() sends has to be in the
  // operator list, given here with a space after the comma, for /service/debug to answer 200.
  ServiceProcess service(ServiceProcess::Env{{"APP_NAME", "other-name"}, {"ZEQ_MOVIE_OPERATOR_USERS", "7, 42"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  auto client = service.Client();

  // The newline after the port is part of the match, so that a longer port number with the same
  // first digits does not pass.
  EXPECT_NE(service.Output().find("事件: 影视应用开始监听\n地址: 127.0.0.1:" + std::to_string(service.port()) + "\n"),
            std::string::npos)
      << service.Output();
  auto health = client.Get("/healthz");
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"status":"ok"})");
  EXPECT_FALSE(health->has_header("Access-Control-Allow-Origin"));

  auto root = client.Get("/", Identity());
  EXPECT_EQ(root->status, 200);
  EXPECT_EQ(root->body, R"({"message":"zeq-movie backend is running","name":"other-name","version":"dev"})");

  auto debug = client.Get("/service/debug", Identity());
  EXPECT_EQ(debug->status, 200);
  EXPECT_EQ(debug->body, R"({"keys":null,"stats":{"total_services":0,"global_services":0,"user_services":0,)"
                         R"("device_services":0,"max_services":0}})");

  auto not_operator = client.Get("/service/debug", {{"X-Wq-User-Id", "43"}, {"X-Wq-Device-Id", "d1"}});
  EXPECT_EQ(not_operator->status, 403);

  auto unknown = client.Get("/no/such/route", Identity());
  EXPECT_EQ(unknown->status, 404);

  // The MCP endpoint needs no identity headers to open a session.
  httplib::Headers accept{{"Accept", "application/json, text/event-stream"}};
  auto mcp = client.Post("/mcp", accept,
                         R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                         R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
                         "application/json");
  ASSERT_TRUE(mcp);
  EXPECT_EQ(mcp->status, 200);
  EXPECT_NE(mcp->body.find("zeq-movie-mcp"), std::string::npos) << mcp->body;
}

TEST(Startup, LogLevelRoutes) {
  ServiceProcess service(ServiceProcess::Env{{"ZEQ_MOVIE_OPERATOR_USERS", "42"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  auto client = service.Client();

  auto none = client.Get("/log/loggers", Identity());
  EXPECT_EQ(none->status, 200);
  EXPECT_EQ(none->body, "null");

  struct Case {
    const char* body;
    int status;
    const char* answer;
  };
  // The second case has both an unknown logger and an empty level and gets 400, not 500: the
  // fields are checked before the logger is looked up.
  const Case cases[] = {
      {R"({"key":"nosuch","level":"info"})", 500, R"({"code":500,"message":"","error":"logger nosuch not found"})"},
      {R"({"key":"nosuch","level":""})", 400,
       R"({"code":400,"message":"","error":"invalid request: level is required"})"},
      {R"({"level":"info"})", 400, R"({"code":400,"message":"","error":"invalid request: key is required"})"},
  };
  for (const Case& c : cases) {
    auto res = client.Post("/log/loggers/level", Identity(), c.body, "application/json");
    EXPECT_EQ(res->status, c.status) << c.body;
    EXPECT_EQ(res->body, c.answer) << c.body;
  }
  // Only operators list the loggers and change them.
  const httplib::Headers other{{"X-Wq-User-Id", "43"}, {"X-Wq-Device-Id", "d1"}};
  EXPECT_EQ(client.Get("/log/loggers", other)->status, 403);
  auto refused = client.Post("/log/loggers/level", other, R"({"key":"media","level":"debug"})", "application/json");
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(refused->body, R"({"code":403,"message":"","error":"forbidden: operator access required"})");
}

// A profiler address that collides with the service's port costs only the profiler: the service
// still gets ready and answers. With a port of its own the profiler has to serve.
TEST(Startup, ProfilerNeverTakesTheServicePort) {
  int port = testing::FreePort();
  std::string same = "127.0.0.1:" + std::to_string(port);
  ServiceProcess refused(ServiceProcess::Env{{"PPROF_ADDR", same}}, port);
  ASSERT_TRUE(refused.WaitReady()) << refused.Output();
  EXPECT_TRUE(refused.WaitOutput("pprof server stopped: address " + same + " uses the service's port"))
      << refused.Output();
  EXPECT_EQ(refused.Client().Get("/healthz")->status, 200);

  int pprof_port = testing::FreePort();
  ServiceProcess served(ServiceProcess::Env{{"PPROF_ADDR", "127.0.0.1:" + std::to_string(pprof_port)}});
  ASSERT_TRUE(served.WaitReady()) << served.Output();
  httplib::Client pprof("127.0.0.1", pprof_port);
  std::shared_ptr<httplib::Response> index;
  // The profiler's port is polled for itself: up to 100 tries with 50 ms after each failed one, so
  // about 5 s of waiting if every connection is refused at once.
  for (int i = 0; i < 100 && !index; ++i) {
    if (auto res = pprof.Get("/debug/pprof/")) index = std::make_shared<httplib::Response>(*res);
    if (!index) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
}

TEST(Startup, FailsWithoutATMDBKeyAfterHealthAnswered) {
  // Three spaces count as an empty key, so a value that is set but blank stops the start too.
  ServiceProcess service(ServiceProcess::Env{{"TMDB_API_KEY", "   "}});
  auto status = service.WaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << service.Output();
  EXPECT_EQ(*status, 1);
  std::string out = service.Output();
  EXPECT_NE(
      out.find("事件: 影视服务初始化失败\n错误: setup instance failed: init media meta failed: tmdb api key is empty"),
      std::string::npos)
      << out;
}

TEST(Startup, UnreachablePostgresEndsTheProcessWithoutListening) {
  // The wait for PostgreSQL is shortened through ZEQ_MOVIE_DB_WAIT_SECONDS.
  ServiceProcess service(ServiceProcess::Env{{"POSTGRES_DSN", "host=/nonexistent-socket-dir port=5432 user=x dbname=x"},
                                             {"ZEQ_MOVIE_DB_WAIT_SECONDS", "2"}});
  // An empty result means no HTTP answer at all, not an error status: the port is not served while
  // the database is awaited.
  auto connect_attempt = service.Client().Get("/healthz");
  EXPECT_FALSE(connect_attempt);
  auto status = service.WaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << service.Output();
  EXPECT_EQ(*status, 1);
  // The address in the output lists dbname before user although the DSN gives them the other way
  // round, so the expected text below is not a plain copy of it.
  std::string out = service.Output();
  // The wait says once what it waits for, not once per check.
  EXPECT_NE(out.find("事件: 等待PostgreSQL\n地址: host=/nonexistent-socket-dir port=5432 dbname=x user=x\n"
                     "最长等待: 2 秒 (ZEQ_MOVIE_DB_WAIT_SECONDS 可改)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("事件: PostgreSQL连接打开失败"), std::string::npos) << out;
  EXPECT_NE(out.find("事件: 健康检查初始化失败\n错误: postgres is not reachable"), std::string::npos) << out;
}

TEST(Startup, TakesThePortFromAnEarlierInstance) {
  ServiceProcess first;
  ASSERT_TRUE(first.WaitReady()) << first.Output();
  // Given the first process's port, the second has to stop the first before it can listen, so
  // first's exit is awaited before second's readiness.
  ServiceProcess second({}, first.port());
  auto first_status = first.WaitExit(std::chrono::seconds(20));
  ASSERT_TRUE(first_status) << first.Output();
  // Asked to stop, the earlier instance says so and ends at once.
  EXPECT_EQ(*first_status, 0);
  EXPECT_NE(first.Output().find("事件: 影视应用停止\n信号: SIGTERM\n"), std::string::npos) << first.Output();
  ASSERT_TRUE(second.WaitReady()) << second.Output();
  EXPECT_NE(second.Output().find("事件: 已终止占用端口的旧进程\n端口: " + std::to_string(first.port()) +
                                 "\n进程ID: " + std::to_string(first.pid())),
            std::string::npos)
      << second.Output();
  auto owner = tool::CheckPortInUse(second.port());
  ASSERT_TRUE(owner);
  EXPECT_EQ(*owner, second.pid());
}

TEST(Startup, LeavesACopyOfAnotherAccountAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "running a copy as another account needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The copy's database must be one that account can reach.
  testing::OwnCluster cluster("nobody");
  // A cluster that cannot be used here skips the test, while one that is usable but did not start
  // fails it on the next line.
  if (!cluster.unusable().empty()) GTEST_SKIP() << cluster.unusable();
  ASSERT_TRUE(cluster.started());
  ServiceProcess other({{"POSTGRES_DSN", cluster.dsn()}}, 0, testing::Account{nobody->pw_uid, nobody->pw_gid});
  ASSERT_TRUE(other.WaitReady()) << other.Output();

  ServiceProcess second({}, other.port());
  auto status = second.WaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << second.Output();
  EXPECT_EQ(*status, 1);
  EXPECT_NE(second.Output().find("事件: 影视应用运行失败\n错误: 端口 " + std::to_string(other.port()) +
                                 " 已被其他程序占用 (pid " + std::to_string(other.pid()) + ")"),
            std::string::npos)
      << second.Output();
  // Checked after second has exited, so anything it did to the copy would show by now.
  EXPECT_FALSE(other.Exited());
  EXPECT_EQ(other.Client().Get("/", Identity())->status, 200);
}

TEST(Startup, LeavesACopyOnAnotherLoopbackAddressAlone) {
  ServiceProcess other(ServiceProcess::Env{{"HOST", "127.0.0.2"}});
  ASSERT_TRUE(other.WaitReady()) << other.Output();
  ServiceProcess second({}, other.port());
  ASSERT_TRUE(second.WaitReady()) << second.Output();
  EXPECT_FALSE(other.Exited());
  EXPECT_EQ(other.Client().Get("/", Identity())->status, 200);
  EXPECT_EQ(second.Output().find("已终止占用端口的旧进程"), std::string::npos) << second.Output();
}

TEST(Startup, LeavesAForeignListenerAloneAndFails) {
  httplib::Server foreign;
  // Binding first makes the port known and taken before the thread starts to serve;
  // listen_after_bind blocks until stop() is called.
  int port = foreign.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { foreign.listen_after_bind(); });
  auto owner = tool::CheckPortInUse(port);
  ASSERT_TRUE(owner);
  // The listener lives in the test process, so a service that ended the port's owner would end the
  // test itself.
  EXPECT_EQ(*owner, getpid());

  ServiceProcess service({}, port);
  auto status = service.WaitExit(std::chrono::seconds(30));
  ASSERT_TRUE(status) << service.Output();
  EXPECT_EQ(*status, 1);
  EXPECT_NE(service.Output().find("事件: 影视应用运行失败\n错误: 端口 " + std::to_string(port) +
                                  " 已被其他程序占用 (pid " + std::to_string(getpid()) + ")"),
            std::string::npos)
      << service.Output();
  EXPECT_TRUE(foreign.is_running());
  foreign.stop();
  serving.join();
}

}  // namespace startup_test_cc
}  // namespace
}  // namespace app
