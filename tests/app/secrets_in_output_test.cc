#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/service_process.h"
#include "http/client/url.h"
#include "support/fake_tmdb.h"
#include "support/postgres.h"
#include "support/temp_dir.h"

// Secrets of the configuration never reach an answer or a log file of the
// real binary, whatever shape they come in.
namespace app {
namespace {
namespace secrets_in_output_test_cc {

using testing::ServiceProcess;

// The service's output and every file of its log folder.
std::string AllLogs(const ServiceProcess& service, const std::string& log_dir) {
  std::string out = service.Output();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(log_dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream s;
    s << in.rdbuf();
    out += s.str();
  }
  return out;
}

// Everything a service started on the connection string logs before it
// gives up on it and ends with status 1.
std::string LogsOfFailedStart(const std::string& dsn) {
  testsupport::TempDir logs;
  ServiceProcess service(ServiceProcess::Env{
      {"POSTGRES_DSN", dsn}, {"ZEQ_MOVIE_DB_WAIT_SECONDS", "1"}, {"ZEQ_MOVIE_LOG_DIR", logs.path()}});
  auto status = service.WaitExit(std::chrono::seconds(30));
  EXPECT_TRUE(status) << service.Output();
  EXPECT_EQ(status.value_or(0), 1);
  return AllLogs(service, logs.path());
}

// A connection string that does not parse is named by its keys while the
// service waits for PostgreSQL, and in the failure that ends the wait;
// no piece of its password reaches the log or the server.
TEST(SecretsE2E, AnUnparsableDSNIsNamedByItsKeysOnly) {
  struct Case {
    std::string dsn;
    std::string refusal;
    std::vector<std::string> secrets;
  };
  const std::vector<Case> cases = {
      {"postgresql://zeq:PwSec%zzret2@/zeq?sslmode=disable",
       "invalid POSTGRES_DSN: not a connection URI that parses (keys: user, password, dbname, sslmode)",
       {"PwSec", "zzret2"}},
      // An unquoted password of two words, the rest of a working string.
      {testsupport::TestDatabaseDSN() + " password=PwSec Secret4",
       "invalid POSTGRES_DSN: a word without \"=\"",
       {"PwSec", "Secret4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    const std::string out = LogsOfFailedStart(c.dsn);
    EXPECT_NE(out.find("(ZEQ_MOVIE_DB_WAIT_SECONDS 可改)\n错误: " + c.refusal), std::string::npos) << out;
    EXPECT_NE(out.find("事件: 健康检查初始化失败"), std::string::npos) << out;
    for (const std::string& secret : c.secrets) EXPECT_EQ(out.find(secret), std::string::npos) << secret << "\n" << out;
  }
}

// libpq's messages about a connection string that parses but does not
// connect quote the values they stumbled on: the service logs the string's
// keys and the kind of failure instead, as often as it tries.
TEST(SecretsE2E, AFailedConnectionIsNamedByItsKeysAndKindOnly) {
  struct Case {
    std::string dsn;
    std::string logged;
    std::vector<std::string> secrets;
  };
  const std::vector<Case> cases = {
      {"postgresql://zeq:Pw@Secret9@127.0.0.1/zeq",
       "cannot connect to PostgreSQL (keys: user, password, host, dbname, connect_timeout): host name not resolved",
       {"Pw@", "Secret9"}},
      {"postgresql://zeq:Pw1x/Secret10@127.0.0.1/zeq",
       "cannot connect to PostgreSQL (keys: host, port, dbname, connect_timeout): invalid connection option value",
       {"Pw1x", "Secret10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    const std::string out = LogsOfFailedStart(c.dsn);
    EXPECT_NE(out.find(c.logged), std::string::npos) << out;
    for (const std::string& secret : c.secrets) EXPECT_EQ(out.find(secret), std::string::npos) << secret << "\n" << out;
  }
}

// TMDB's error page quotes the request, key included, as the key is and as
// the query string carries it: the client gets a short error, the log the
// page, and neither holds the key in any form.
TEST(SecretsE2E, TheTMDBKeyAndErrorPagesStayOutOfAnswersAndLogs) {
  const std::string key = "k3y/Se+c ret&9";
  const std::string escaped = http::client::QueryEscape(key);
  testsupport::FakeTMDB fake(testsupport::FakeTMDBOptions{.api_key = key});
  fake.SetFailure("/search/movie", testsupport::TMDBFailure::kEchoHTML);
  testsupport::TempDir logs;
  ServiceProcess service(ServiceProcess::Env{
      {"TMDB_BASE_URL", fake.BaseURL()}, {"TMDB_API_KEY", key}, {"ZEQ_MOVIE_LOG_DIR", logs.path()}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();

  auto res = service.Client().Get("/media/manual-scrape/search?kind=movie&keyword=echo", testing::Identity());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_NE(res->body.find("couldn't decode error: ("), std::string::npos) << res->body;
  EXPECT_EQ(res->body.find("<html"), std::string::npos) << res->body;
  EXPECT_EQ(res->body.find("Bad Gateway"), std::string::npos) << res->body;

  ASSERT_TRUE(service.WaitOutput("TMDB请求失败详情")) << service.Output();
  std::string out = AllLogs(service, logs.path());
  EXPECT_NE(out.find("502 Bad Gateway"), std::string::npos) << "the log keeps the detail\n" << out;
  EXPECT_NE(out.find("api_key=<redacted>"), std::string::npos) << out;
  for (const std::string& form : {key, escaped, std::string("k3y%2fSe%2bc%20ret%269")}) {
    EXPECT_EQ(res->body.find(form), std::string::npos) << form << " in the answer " << res->body;
    EXPECT_EQ(out.find(form), std::string::npos) << form << " in the log\n" << out;
  }
}

}  // namespace secrets_in_output_test_cc
}  // namespace
}  // namespace app
