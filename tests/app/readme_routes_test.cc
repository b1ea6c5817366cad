#include <gtest/gtest.h>
#include <re2/re2.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/healthcheck/router.h"
#include "app/router.h"
#include "app/service_process.h"
#include "http/harness.h"
#include "http/middleware/identity.h"
#include "support/free_port.h"
#include "support/postgres.h"
#include "support/temp_dir.h"
#include "util/config.h"
#include "util/json.h"

// The README's route, body and settings tables and its proxy example
// against the service itself, so that none can drift from what the service
// serves and reads.
namespace app {
namespace {
namespace readme_routes_test_cc {

namespace fs = std::filesystem;

const fs::path kCheckout = fs::path(ZEQ_TEST_DATA_DIR) / ".." / "..";
// What RouterGroup::Any registers.
const std::vector<std::string> kAnyMethods = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Row {
  std::string group;  // as the table names it, carried down from the row that names it
  std::string method;
  std::string path;
};

// The rows of the README's route table: "| group | method | `path` |", the
// path perhaps followed by a mark of what the route removes.
std::vector<Row> RouteTable() {
  std::vector<Row> rows;
  std::istringstream readme(ReadFile(kCheckout / "README.md"));
  std::string line, group;
  RE2 row(R"(\| *([^|]*?) *\| *(GET|POST|PUT|PATCH|DELETE|OPTIONS|ANY) *\| *`([^`]+)`(?: \*[^|*]+\*)? *\|)");
  while (std::getline(readme, line)) {
    std::string name, method, path;
    if (!RE2::FullMatch(line, row, &name, &method, &path)) continue;
    if (!name.empty()) group = name;
    rows.push_back({group, method, path});
  }
  return rows;
}

// A request path the pattern matches: each parameter filled in.
std::string Probe(const std::string& pattern) {
  std::string path = pattern;
  RE2::GlobalReplace(&path, R"(/:[A-Za-z]+)", "/1");
  RE2::GlobalReplace(&path, R"(/\*[A-Za-z]+$)", "/any/thing");
  return path;
}

bool OnTheProfiler(const Row& row) { return row.group.find("PPROF_ADDR") != std::string::npos; }

// Each row is served as the README says: its method on its path reaches
// exactly its own route, and a method the table leaves out for a path is
// no route of that path.
TEST(ReadmeRoutes, EveryRowIsARouteOfTheService) {
  std::vector<Row> rows = RouteTable();
  ASSERT_GT(rows.size(), 40u) << "the README's route table was not found";
  auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
  ASSERT_TRUE(pool) << pool.error().message();
  util::Config config = util::GetDefaultConfig();

  http::Engine engine;
  // Answers with the pattern of the route that matched; no handler runs.
  engine.Use([](http::Context& c) {
    c.Data(200, "text/plain", c.FullPath());
    c.Abort();
  });
  healthcheck::SetupRouter(engine.Root(), config);
  SetupRouter(engine, *pool, std::make_shared<runtime::servicemanager::ServiceManager>(), config);
  engine.Publish();
  http::testing::ServedEngine served(engine);
  httplib::Client client = served.Client();

  std::set<std::pair<std::string, std::string>> listed;
  for (const Row& row : rows) {
    if (row.method == "ANY") {
      for (const std::string& method : kAnyMethods) listed.insert({method, row.path});
    } else {
      listed.insert({row.method, row.path});
    }
  }
  for (const Row& row : rows) {
    if (OnTheProfiler(row)) continue;
    for (const std::string& method : kAnyMethods) {
      httplib::Request req;
      req.method = method;
      req.path = Probe(row.path);
      auto res = client.send(req);
      ASSERT_TRUE(res) << method << " " << req.path;
      bool matched = res->status == 200 && res->body == row.path;
      EXPECT_EQ(matched, listed.contains({method, row.path}))
          << method << " " << req.path << " reached \"" << res->body << "\" (" << res->status << ")";
    }
  }
}

// Every route the code registers, on the service or on the profiler, has
// its row: its method, and a path that ends with what was registered (a
// group path stands for an empty one).
TEST(ReadmeRoutes, EveryRegisteredRouteHasARow) {
  std::vector<Row> rows = RouteTable();
  RE2 registration(R"re(\.(GET|POST|PUT|PATCH|DELETE|OPTIONS|Any)\(\s*"([^"]*)")re");
  size_t found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kCheckout / "src")) {
    if (entry.path().extension() != ".cc") continue;
    std::string source = ReadFile(entry.path());
    re2::StringPiece input(source);
    std::string method, relative;
    while (RE2::FindAndConsume(&input, registration, &method, &relative)) {
      ++found;
      if (method == "Any") method = "ANY";
      bool listed = false;
      for (const Row& row : rows) {
        bool path = relative.empty() ? row.path.find('/', 1) == std::string::npos : row.path.ends_with(relative);
        listed |= row.method == method && path;
      }
      EXPECT_TRUE(listed) << entry.path().filename() << " registers " << method << " \"" << relative
                          << "\", which the README's route table lacks";
    }
  }
  EXPECT_GT(found, 40u);
}

struct BodyRow {
  std::string method;
  std::string path;
  std::set<std::string> fields;  // the keys the row describes
  std::string example;
};

// The rows of the README's body table: "| `METHOD /path` | fields | `{...}` |",
// each field named as "`key`:".
std::vector<BodyRow> BodyTable() {
  std::vector<BodyRow> rows;
  std::istringstream readme(ReadFile(kCheckout / "README.md"));
  std::string line;
  RE2 row(R"(\| `(POST|PUT|PATCH|DELETE) (/[^`]*)` \| (.*) \| `(\{.*\})` \|)");
  RE2 field("`([A-Za-z]+)`:");
  while (std::getline(readme, line)) {
    BodyRow r;
    std::string fields;
    if (!RE2::FullMatch(line, row, &r.method, &r.path, &fields, &r.example)) continue;
    re2::StringPiece input(fields);
    std::string key;
    while (RE2::FindAndConsume(&input, field, &key)) r.fields.insert(key);
    rows.push_back(std::move(r));
  }
  return rows;
}

// The keys of an example, those of objects inside its lists included.
void CollectKeys(const util::Json& value, std::set<std::string>* keys) {
  if (value.is_array()) {
    for (const util::Json& item : value) CollectKeys(item, keys);
  } else if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) {
      keys->insert(key);
      CollectKeys(inner, keys);
    }
  }
}

// The body keys the handlers read, as the code names them.
std::set<std::string> KeysTheCodeReads() {
  std::set<std::string> keys;
  RE2 read(R"re((?:Required|Optional|find)\(\s*"([A-Za-z]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(kCheckout / "src")) {
    if (entry.path().extension() != ".cc") continue;
    std::string source = ReadFile(entry.path());
    re2::StringPiece input(source);
    std::string key;
    while (RE2::FindAndConsume(&input, read, &key)) keys.insert(key);
  }
  return keys;
}

// The service's routes in front of no per-user service: a handler that
// gets past its binding answers 500 when it asks for the user's services.
class ReadmeBodies : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pool = db::Pool::Open(testsupport::TestDatabaseDSN());
    ASSERT_TRUE(pool) << pool.error().message();
    util::Config config = util::GetDefaultConfig();
    config.OperatorUsers = {"readme-bodies"};
    engine_.Use(http::middleware::UserAuth({}));
    SetupRouter(engine_, *pool, std::make_shared<runtime::servicemanager::ServiceManager>(), config);
    engine_.Publish();
    served_ = std::make_unique<http::testing::ServedEngine>(engine_);
  }

  httplib::Result Send(const std::string& method, const std::string& path, const std::string& body) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    req.headers = {{"X-Wq-User-Id", "readme-bodies"}, {"X-Wq-Device-Id", "d1"}, {"Content-Type", "application/json"}};
    httplib::Client client = served_->Client();
    return client.send(req);
  }

  http::Engine engine_;
  std::unique_ptr<http::testing::ServedEngine> served_;
};

// A route reads a body exactly when the body table has its row, and each
// row's example names only keys its fields describe and the code reads,
// and passes the route's binding.
TEST_F(ReadmeBodies, EveryRouteThatReadsABodyHasARowWithAnExampleItReads) {
  std::vector<BodyRow> bodies = BodyTable();
  ASSERT_GT(bodies.size(), 10u) << "the README's body table was not found";
  std::map<std::pair<std::string, std::string>, const BodyRow*> by_route;
  for (const BodyRow& row : bodies) by_route[{row.method, row.path}] = &row;
  const std::set<std::string> read = KeysTheCodeReads();

  size_t reading = 0;
  for (const Row& route : RouteTable()) {
    if (route.method == "GET" || route.method == "ANY" || OnTheProfiler(route)) continue;
    // A list where an object belongs is refused by every route that reads one.
    auto res = Send(route.method, Probe(route.path), "[]");
    ASSERT_TRUE(res) << route.method << " " << route.path;
    bool reads_body = res->status == 400 && res->body.find("request body must be a JSON object") != std::string::npos;
    reading += reads_body;
    auto row = by_route.find({route.method, route.path});
    EXPECT_EQ(row != by_route.end(), reads_body) << route.method << " " << route.path << ": " << res->body;
    if (row == by_route.end()) continue;
    by_route.erase(row);
  }
  EXPECT_GT(reading, 10u);
  for (const auto& [route, row] : by_route) ADD_FAILURE() << route.first << " " << route.second << " is no route";

  for (const BodyRow& row : bodies) {
    const std::string where = row.method + " " + row.path;
    util::Json example = util::Json::parse(row.example, nullptr, false);
    ASSERT_TRUE(example.is_object()) << where << ": " << row.example;
    std::set<std::string> keys;
    CollectKeys(example, &keys);
    for (const std::string& key : keys) EXPECT_TRUE(row.fields.contains(key)) << where << ": " << key;
    for (const std::string& key : row.fields) EXPECT_TRUE(read.contains(key)) << where << " names " << key;
    auto res = Send(row.method, Probe(row.path), row.example);
    ASSERT_TRUE(res) << where;
    EXPECT_NE(res->status, 400) << where << " refused its example: " << res->body;
  }
}

// The proxy example runs as it stands: nginx with it in front of the
// service and of a sign-in passes the user its sign-in names, and only that.
TEST(ReadmeProxy, TheNginxExampleSignsInAndSetsTheIdentity) {
  std::string readme = ReadFile(kCheckout / "README.md");
  size_t start = readme.find("```\nevents {}");
  ASSERT_NE(start, std::string::npos) << "the README's nginx configuration was not found";
  std::string conf = readme.substr(start + 4, readme.find("```", start + 4) - start - 4);

  // The platform's sign-in: one session cookie, of user "proxied".
  httplib::Server signin;
  signin.Get("/check", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Cookie") != "session=s3cret") {
      res.status = 401;
      return;
    }
    res.set_header("X-User", "proxied");
    res.set_header("X-Device", "browser");
  });
  const int signin_port = signin.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { signin.listen_after_bind(); });

  testing::ServiceProcess service(testing::ServiceProcess::Env{{"ZEQ_MOVIE_OPERATOR_USERS", "ops"}});
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  const int port = testsupport::FreePort();
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"listen 8080;", "listen 127.0.0.1:" + std::to_string(port) + ";"},
        {"127.0.0.1:6678", "127.0.0.1:" + std::to_string(service.port())},
        {"127.0.0.1:9000", "127.0.0.1:" + std::to_string(signin_port)}}) {
    ASSERT_NE(conf.find(from), std::string::npos) << from;
    RE2::GlobalReplace(&conf, RE2::QuoteMeta(from), to);
  }
  testsupport::TempDir dir;
  const std::string conf_path = dir.path() + "/zeq-movie.conf";
  std::ofstream(conf_path) << conf;
  pid_t nginx = fork();
  if (nginx == 0) {
    const std::string globals = "daemon off; pid " + dir.path() + "/nginx.pid;";
    const std::string errors = dir.path() + "/error.log";
    execlp("nginx", "nginx", "-c", conf_path.c_str(), "-p", dir.path().c_str(), "-e", errors.c_str(), "-g",
           globals.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  httplib::Client proxy("127.0.0.1", port);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    auto res = proxy.Get("/healthz");
    up = res && res->status == 200;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(up) << "nginx did not answer: " << ReadFile(dir.path() + "/error.log");

  const httplib::Headers signed_in = {{"Cookie", "session=s3cret"}};
  struct Case {
    std::string name;
    httplib::Headers headers;
    std::string path;
    int status;
  };
  const Case cases[] = {
      {"signed in", signed_in, "/", 200},
      {"not signed in", {}, "/", 401},
      {"a wrong session", {{"Cookie", "session=guess"}}, "/", 401},
      // The proxy sets the identity; what the client claims is dropped.
      {"claiming the operator", {{"Cookie", "session=s3cret"}, {"X-Wq-User-Id", "ops"}}, "/service/debug", 403},
      {"claiming without a session", {{"X-Wq-User-Id", "ops"}, {"X-Wq-Device-Id", "d1"}}, "/service/debug", 401},
  };
  if (up) {
    for (const Case& c : cases) {
      auto res = proxy.Get(c.path, c.headers);
      ASSERT_TRUE(res) << c.name;
      EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    }
    // A body reaches the service, for the user the sign-in named.
    auto changed = proxy.Patch("/settings", signed_in, R"({"tmdbLanguage":"en-US"})", "application/json");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << changed->body;
    auto direct = service.Client().Get("/settings", {{"X-Wq-User-Id", "proxied"}, {"X-Wq-Device-Id", "d1"}});
    ASSERT_TRUE(direct);
    EXPECT_EQ(util::Json::parse(direct->body).value("tmdbLanguage", ""), "en-US") << direct->body;
  }
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);
  signin.stop();
  serving.join();
}

// Every ZEQ_MOVIE_* setting the code reads has its row in the settings table.
TEST(ReadmeSettings, EverySettingHasARow) {
  std::string readme = ReadFile(kCheckout / "README.md");
  RE2 setting(R"re("(ZEQ_MOVIE_[A-Z0-9_]+)")re");
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(kCheckout / "src")) {
    std::string source = ReadFile(entry.path());
    re2::StringPiece input(source);
    std::string name;
    while (RE2::FindAndConsume(&input, setting, &name)) names.insert(name);
  }
  EXPECT_GT(names.size(), 15u);
  for (const std::string& name : names) {
    EXPECT_NE(readme.find("\n| `" + name + "` |"), std::string::npos) << name << " has no row in the settings table";
  }
}

}  // namespace readme_routes_test_cc
}  // namespace
}  // namespace app
