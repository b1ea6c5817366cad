#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/healthcheck/router.h"
#include "app/router.h"
#include "http/harness.h"
#include "support/postgres.h"
#include "util/config.h"

// The README's route table and settings table against the service itself,
// so that neither can drift from what the service serves and reads.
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
