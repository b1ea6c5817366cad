#include "http/engine.h"

#include <gtest/gtest.h>

#include "http/client_ip.h"
#include "http/harness.h"
#include "http/middleware/recovery.h"

namespace http {
namespace {

using testing::ServedEngine;

HandlerFunc Mark(std::string name) {
  return [name](Context& c) { c.SetHeader("X-Trace", c.ResponseHeader("X-Trace") + name); };
}

TEST(Engine, RoutesAppearOnlyWhenPublished) {
  Engine engine;
  engine.Root().GET("/healthz", [](Context& c) { c.JSON(200, {{"status", "ok"}}); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();

  engine.Root().GET("/late", [](Context& c) { c.Data(200, "text/plain", "late"); });
  EXPECT_EQ(client.Get("/late")->status, 404);
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  engine.Publish();
  auto res = client.Get("/late");
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "late");
}

TEST(Engine, RoutesKeepTheChainOfTheirRegistration) {
  Engine engine;
  engine.Use(Mark("a"));
  engine.Root().GET("/early", Mark("h"));
  RouterGroup group = engine.Group("/g", {Mark("g")});
  engine.Use(Mark("b"));
  engine.Root().GET("/late", Mark("h"));
  group.GET("/x", Mark("h"));
  engine.Root().GET("/stop", [](Context& c) { c.AbortWithStatus(418); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();

  struct Case {
    const char* path;
    int status;
    const char* trace;
  };
  const Case cases[] = {
      {"/early", 200, "ah"}, {"/late", 200, "abh"},
      {"/g/x", 200, "agh"},  {"/nowhere", 404, "ab"},  // unmatched requests run the current root chain
      {"/stop", 418, "ab"},
  };
  for (const Case& c : cases) {
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("X-Trace"), c.trace) << c.path;
  }
}

TEST(Engine, AbortStopsTheChain) {
  Engine engine;
  engine.Use([](Context& c) {
    if (c.Header("X-Block") == "1") c.AbortWithStatus(401);
  });
  engine.Root().GET("/x", [](Context& c) { c.Data(200, "text/plain", "handler"); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();
  auto blocked = client.Get("/x", {{"X-Block", "1"}});
  EXPECT_EQ(blocked->status, 401);
  EXPECT_EQ(blocked->body, "");
  EXPECT_EQ(client.Get("/x")->body, "handler");
}

TEST(Engine, RecoveryAnswers500WithAnEmptyBodyAndServesOn) {
  Engine engine;
  engine.Use(middleware::Recovery());
  engine.Root().GET("/boom", [](Context& c) {
    c.Data(200, "text/plain", "partial");
    throw std::runtime_error("boom");
  });
  engine.Root().GET("/ok", [](Context& c) { c.Data(200, "text/plain", "fine"); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();
  auto res = client.Get("/boom");
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, "");
  EXPECT_EQ(client.Get("/ok")->body, "fine");
}

TEST(Engine, PathParametersQueryAndBodyReachTheHandler) {
  Engine engine;
  engine.Root().POST("/items/:id", [](Context& c) {
    c.JSON(200, {{"id", c.Param("id")}, {"q", c.Query("q")}, {"body", c.Body()}, {"route", c.FullPath()}});
  });
  engine.Publish();
  ServedEngine served(engine);
  auto res = served.Client().Post("/items/7?q=a%20b", "{}", "application/json");
  EXPECT_EQ(res->body, R"({"id":"7","q":"a b","body":"{}","route":"/items/:id"})");
}

TEST(Engine, RefusesBodiesOverTheLimit) {
  ServerOptions options;
  options.max_body_bytes = 1024;
  Engine engine(options);
  engine.Root().POST("/upload", [](Context& c) { c.Data(200, "text/plain", "taken"); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();
  EXPECT_EQ(client.Post("/upload", std::string(1024, 'x'), "text/plain")->status, 200);
  EXPECT_EQ(client.Post("/upload", std::string(4096, 'x'), "text/plain")->status, 413);
}

TEST(Engine, BindFailureNamesTheAddress) {
  Engine first;
  int port = *first.Bind("127.0.0.1", 0);
  Engine second;
  auto bound = second.Bind("127.0.0.1", port);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().message().rfind("listen tcp 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
      << bound.error().message();
}

TEST(ClientIP, ForwardingHeadersOnlyFromTheTrustedProxy) {
  const std::vector<std::string> trusted{"127.0.0.1"};
  struct Case {
    const char* peer;
    httplib::Headers headers;
    const char* want;
  };
  const Case cases[] = {
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.9, 127.0.0.1"}}, "203.0.113.9"},
      {"127.0.0.1", {{"X-Real-IP", "203.0.113.7"}}, "203.0.113.7"},
      {"127.0.0.1", {{"X-Forwarded-For", "not-an-ip"}}, "127.0.0.1"},
      {"::ffff:127.0.0.1", {{"X-Forwarded-For", "2001:db8::1"}}, "2001:db8::1"},
      {"10.0.0.5", {{"X-Forwarded-For", "203.0.113.9"}}, "10.0.0.5"},
      {"::1", {{"X-Real-IP", "203.0.113.7"}}, "::1"},
  };
  for (const Case& c : cases) {
    auto req = testing::MakeRequest("GET", "/", c.headers, c.peer);
    EXPECT_EQ(ResolveClientIP(req, trusted), c.want) << c.peer;
  }
}

}  // namespace
}  // namespace http
