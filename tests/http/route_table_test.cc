/*
 * Checks how RouteTable picks a pattern for a path, which routes it refuses to add, and how group
 * paths are joined. TableOf fills a table with GET routes, and Find then returns the pattern
 * matched and its parameters, or nothing.
 */
#include "http/route_table.h"

#include <gtest/gtest.h>

namespace http {
namespace {
namespace route_table_test_cc {

// The handlers are left empty, since these tests look routes up and never run them.
RouteTable TableOf(std::initializer_list<const char*> patterns) {
  RouteTable table;
  for (const char* p : patterns) table.Add("GET", p, {});
  return table;
}

// /media/:id is added before /media/search, so the static route cannot win merely by coming first.
TEST(RouteTable, StaticSegmentsWinOverParameters) {
  RouteTable table = TableOf(
      {"/media/:id", "/media/search", "/media/:id/cast", "/media/:id/:kind", "/mcp", "/mcp/*path", "/", "/settings"});
  struct Case {
    const char* path;
    const char* pattern;  // nullptr: no route
    std::map<std::string, std::string> params;
  };
  // A parameter needs a non-empty segment, so /media/ matches nothing, while *path also takes the
  // bare slash of /mcp/ and keeps its leading slash. Static segments are compared decoded: %73 is
  // s, so /media/%73earch finds the search route.
  const Case cases[] = {
      {"/media/search", "/media/search", {}},
      {"/media/12", "/media/:id", {{"id", "12"}}},
      {"/media/12/cast", "/media/:id/cast", {{"id", "12"}}},
      {"/media/12/poster", "/media/:id/:kind", {{"id", "12"}, {"kind", "poster"}}},
      {"/media", nullptr, {}},
      {"/media/", nullptr, {}},
      {"/mcp", "/mcp", {}},
      {"/mcp/", "/mcp/*path", {{"path", "/"}}},
      {"/mcp/a/b", "/mcp/*path", {{"path", "/a/b"}}},
      {"/mcpx", nullptr, {}},
      {"/", "/", {}},
      {"/settings", "/settings", {}},
      {"/settings/", nullptr, {}},
      // Segments are decoded once split: an encoded slash separates nothing.
      {"/media%2F12", nullptr, {}},
      {"/media/12%2Fcast", "/media/:id", {{"id", "12/cast"}}},
      {"/media/%73earch", "/media/search", {}},
      {"/media/%31%32/cast", "/media/:id/cast", {{"id", "12"}}},
  };
  for (const Case& c : cases) {
    auto match = table.Find("GET", c.path);
    if (c.pattern == nullptr) {
      EXPECT_FALSE(match) << c.path;
      continue;
    }
    ASSERT_TRUE(match) << c.path;
    EXPECT_EQ(match->pattern, c.pattern) << c.path;
    EXPECT_EQ(match->params, c.params) << c.path;
  }
  // The path is known, but only for GET.
  EXPECT_FALSE(table.Find("POST", "/settings"));
}

TEST(RouteTable, RefusesTheSameRouteTwice) {
  RouteTable table = TableOf({"/media/:id"});
  // Parameter names do not tell routes apart: both patterns match the same paths, so the second is
  // refused. Under another method it is accepted.
  EXPECT_THROW(table.Add("GET", "/media/:other", {}), std::invalid_argument);
  EXPECT_NO_THROW(table.Add("POST", "/media/:id", {}));
}

// Exactly one slash ends up between the parts, whether both, one or neither brings it, and an
// empty part adds nothing.
TEST(RouteTable, JoinsGroupPaths) {
  EXPECT_EQ(JoinRoutePath("/", "/log"), "/log");
  EXPECT_EQ(JoinRoutePath("/settings", ""), "/settings");
  EXPECT_EQ(JoinRoutePath("/media", "/:id"), "/media/:id");
  EXPECT_EQ(JoinRoutePath("/log/", "loggers"), "/log/loggers");
}

}  // namespace route_table_test_cc
}  // namespace
}  // namespace http
