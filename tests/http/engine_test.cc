/*
 * Exercises the HTTP engine over real connections. Apart from the bind and client address tests,
 * each test registers middleware and routes, calls Publish, hands the engine to a ServedEngine and
 * compares the answers. That order matters: a route takes its middleware and body limit when it is
 * registered, and requests see it only after the next Publish. The body budget tests park requests
 * with latches or unfinished bodies, so that a later request meets a known load. RawClient is used
 * where a test must send a chunked body or only part of a request.
 */
#include "http/engine.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "http/client_ip.h"
#include "http/harness.h"
#include "http/middleware/recovery.h"
#include "http/raw_client.h"

namespace http {
namespace {
namespace engine_test_cc {

using testing::RawClient;
using testing::ServedEngine;

// Appends to the header instead of replacing it, so X-Trace spells the order in which the chain
// ran: "a", "b", then the handler "h" gives "abh".
HandlerFunc Mark(std::string name) {
  return [name](Context& c) { c.SetHeader("X-Trace", c.ResponseHeader("X-Trace") + name); };
}

TEST(Engine, RoutesAppearOnlyWhenPublished) {
  Engine engine;
  engine.Root().GET("/healthz", [](Context& c) { c.JSON(200, {{"status", "ok"}}); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();

  // Registered while the server is already running: the first request gets 404, and the second
  // Publish makes the route visible without a restart.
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
  // Only "a" is in the root chain at this point, so the trace stays "ah" although "b" is added
  // before Publish.
  engine.Root().GET("/early", Mark("h"));
  // The group takes the root chain as it stands here and adds "g". Its route is registered after
  // "b" joins the root, yet gives "agh", because the group's own chain was already fixed.
  RouterGroup group = engine.Group("/g", {Mark("g")});
  engine.Use(Mark("b"));
  engine.Root().GET("/late", Mark("h"));
  group.GET("/x", Mark("h"));
  // Aborting here comes after both middlewares have run, so the 418 still carries "ab".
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
  // The abort happens before the route handler is reached, so "handler" must not show up in the
  // blocked answer. The later request without the header shows that an abort lasts for one request
  // only.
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
  // Has to come before the routes, which copy the chain as they are registered.
  engine.Use(middleware::Recovery());
  engine.Root().GET("/boom", [](Context& c) {
    // Written before the throw so that there is something to discard: the client must see neither
    // the 200 nor "partial".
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
  // The query value arrives decoded, with %20 as a space, while FullPath gives the registered
  // pattern and not "/items/7". The exact string comparison also pins the order of the JSON keys.
  auto res = served.Client().Post("/items/7?q=a%20b", "{}", "application/json");
  EXPECT_EQ(res->body, R"({"id":"7","q":"a b","body":"{}","route":"/items/:id"})");
}

TEST(Engine, RefusesBodiesOverTheLimit) {
  ServerOptions options;
  // The limit is inclusive: a body of exactly 1024 bytes is taken.
  options.max_body_bytes = 1024;
  Engine engine(options);
  engine.Root().POST("/upload", [](Context& c) { c.Data(200, "text/plain", "taken"); });
  engine.Publish();
  ServedEngine served(engine);
  auto client = served.Client();
  EXPECT_EQ(client.Post("/upload", std::string(1024, 'x'), "text/plain")->status, 200);
  EXPECT_EQ(client.Post("/upload", std::string(4096, 'x'), "text/plain")->status, 413);
}

// Each route takes bodies up to its own limit, announced or counted as they
// arrive, and refuses a larger one before its handler runs.
TEST(Engine, EachRouteHasTheBodyLimitOfItsRegistration) {
  ServerOptions options;
  options.max_body_bytes = 100;
  Engine engine(options);
  // Shared by all the routes below, so a refused body can be shown never to have reached a
  // handler.
  int handled = 0;
  HandlerFunc take = [&](Context& c) {
    ++handled;
    c.Data(200, "text/plain", std::to_string(c.Body().size()));
  };
  engine.Root().POST("/small", take);
  // The limit of 1000 belongs to this group and is inherited by "/nested" below it, while "/small"
  // on the root keeps the server's 100.
  RouterGroup lists = engine.Group("/lists").WithBodyLimit(1000);
  lists.POST("/paths", take);
  lists.Group("/nested").POST("/ids", take);
  engine.Publish();
  ServedEngine served(engine);
  // Sends the body as a single chunk with its size in hex, 1000 being "3e8". Without a
  // Content-Length the server can find an excess only by counting. The first 12 characters
  // returned are the status line up to the code, such as "HTTP/1.1 413".
  auto chunked = [&](const std::string& path, size_t size) {
    RawClient raw(served.port());
    std::string body(size, 'x');
    raw.Send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             fmt::format("{:x}\r\n", size) + body + "\r\n0\r\n\r\n");
    raw.ReadUntil("\r\n\r\n");
    return raw.received().substr(0, 12);
  };
  struct Case {
    const char* path;
    size_t size;
    int status;
  };
  // Each limit is tried at its exact value and one byte above. An unmatched path falls under the
  // server's limit, so 101 bytes to "/nowhere" give 413 and not 404.
  const Case cases[] = {
      {"/small", 100, 200},
      {"/small", 101, 413},
      {"/lists/paths", 1000, 200},
      {"/lists/paths", 1001, 413},
      {"/lists/nested/ids", 1000, 200},
      {"/lists/nested/ids", 1001, 413},
      {"/nowhere", 101, 413},
  };
  for (const Case& c : cases) {
    int before = handled;
    auto res = served.Client().Post(c.path, std::string(c.size, 'x'), "text/plain");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.size;
    EXPECT_EQ(chunked(c.path, c.size), c.status == 200 ? "HTTP/1.1 200" : "HTTP/1.1 413") << c.path << " " << c.size;
    // Every case posts twice, once with an announced length and once chunked, so an accepted size
    // adds 2 and a refused one adds 0.
    EXPECT_EQ(handled - before, c.status == 200 ? 2 : 0) << c.path << " " << c.size;
  }
}

// Requests that hold their bodies at once share one budget: a body that
// would pass it is refused while the others are held, and taken once they
// have gone.
TEST(Engine, BodiesHeldAtOnceShareOneBudget) {
  ServerOptions options;
  options.max_body_bytes = 1000;
  options.max_held_body_bytes = 1500;
  Engine engine(options);
  // Signals that the handler has its 1000 bytes. Without this wait, the posts below could arrive
  // before the budget is in use.
  std::latch holding(1);
  std::latch release(1);
  engine.Root().POST("/hold", [&](Context& c) {
    holding.count_down();
    release.wait();
    c.Data(200, "text/plain", "held");
  });
  engine.Root().POST("/take", [](Context& c) { c.Data(200, "text/plain", std::to_string(c.Body().size())); });
  engine.Publish();
  ServedEngine served(engine);
  // Needs its own thread because the post returns only after the handler is released.
  std::thread holder(
      [&] { EXPECT_EQ(served.Client().Post("/hold", std::string(1000, 'x'), "text/plain")->status, 200); });
  holding.wait();
  auto client = served.Client();
  // 1000 held plus 500 is exactly the budget of 1500. With 501 the sum is 1501, which gives 503
  // and not 413, since the body is within its own limit of 1000.
  EXPECT_EQ(client.Post("/take", std::string(500, 'x'), "text/plain")->status, 200);
  auto refused = client.Post("/take", std::string(501, 'x'), "text/plain");
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "503 server busy: too many request bodies at once");
  release.count_down();
  holder.join();
  // Would make 2000 if the first body were still counted, so success shows that its bytes were
  // given back.
  EXPECT_EQ(served.Client().Post("/take", std::string(1000, 'x'), "text/plain")->body, "1000");
}

// Heads that announce bodies and send none hold nothing, and owners that
// fill their shares leave the reserve: another user's write is answered.
TEST(Engine, NoSetOfOwnersTakesTheWholeBodyBudget) {
  ServerOptions options;
  // Larger than the 16000 bytes sent below, so no body is refused for its own size. Four users at
  // 16000 each add up to the whole budget of 64000.
  options.max_body_bytes = 20000;
  options.max_held_body_bytes = 64000;
  options.max_held_body_bytes_per_user = 16000;
  Engine engine(options);
  std::latch release(1);
  std::atomic<int> holding = 0;
  engine.Root().POST("/hold", [&](Context& c) {
    ++holding;
    release.wait();
    c.Data(200, "text/plain", "held");
  });
  engine.Root().PUT("/write", [](Context& c) { c.Data(200, "text/plain", std::to_string(c.Body().size())); });
  engine.Publish();
  ServedEngine served(engine);
  auto head = [](const std::string& user, size_t length) {
    return "POST /hold HTTP/1.1\r\nHost: x\r\nX-Wq-User-Id: " + user + "\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  // These 16 heads announce 256000 bytes, four times the budget, so counting announced lengths
  // would leave no room for the writer.
  std::vector<std::unique_ptr<RawClient>> announcing;
  for (const char* user : {"a1", "a2", "a3", "a4"}) {
    for (int i = 0; i < 4; ++i) {
      announcing.push_back(std::make_unique<RawClient>(served.port()));
      announcing.back()->Send(head(user, 16000));
    }
  }
  std::vector<std::unique_ptr<RawClient>> sending;
  for (const char* user : {"s1", "s2", "s3", "s4"}) {
    sending.push_back(std::make_unique<RawClient>(served.port()));
    sending.back()->Send(head(user, 16000) + std::string(16000, 'x'));
  }
  // Each sender's body is either held by its handler or refused.
  auto settled = [&] {
    // Refusals are counted afresh on each call, so this relies on ReadUntil finding a 503 that
    // arrived earlier. Three bodies held and one refused make four, which is settled.
    int refused = 0;
    for (auto& s : sending) refused += s->ReadUntil("HTTP/1.1 503", std::chrono::milliseconds(50)) ? 1 : 0;
    return holding.load() + refused == static_cast<int>(sending.size());
  };
  for (int i = 0; i < 200 && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(settled()) << holding.load() << " bodies held";
  auto write = served.Client().Put("/write", {{"X-Wq-User-Id", "writer"}}, std::string(100, 'w'), "text/plain");
  // Comes before the checks on the write because a failing ASSERT leaves the test at once, with
  // the handlers still waiting.
  release.count_down();
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 200) << write->body;
  EXPECT_EQ(write->body, "100");
}

// Many owners, each holding one small body, fill the budget: the reserve
// is left to an owner who holds nothing, whose small write is answered.
TEST(Engine, ManySmallHoldersLeaveTheReserve) {
  ServerOptions options;
  options.max_held_body_bytes = 16000;
  options.max_held_body_bytes_per_user = 4000;
  Engine engine(options);
  engine.Root().POST("/hold", [](Context& c) { c.Data(200, "text/plain", "held"); });
  engine.Root().PUT("/write", [](Context& c) { c.Data(200, "text/plain", std::to_string(c.Body().size())); });
  engine.Publish();
  ServedEngine served(engine);
  auto head = [](const char* method, const std::string& path, const std::string& user, size_t length) {
    return std::string(method) + " " + path + " HTTP/1.1\r\nHost: x\r\nX-Wq-User-Id: " + user +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // 50 bytes of 51 each: 320 of them would fill the whole budget.
  std::vector<std::unique_ptr<RawClient>> holders;
  // 330 users offer 16500 bytes against a budget of 16000. Each is far below the 4000 allowed per
  // user, so only the shared total can cause a refusal. The missing 51st byte keeps each request
  // unfinished and its bytes held.
  for (int i = 0; i < 330; ++i) {
    holders.push_back(std::make_unique<RawClient>(served.port()));
    holders.back()->Send(head("POST", "/hold", "h" + std::to_string(i), 51) + std::string(50, 'x'));
  }
  // Once a newcomer's 50 bytes are refused, the holders have taken all they
  // may.
  bool full = false;
  for (int i = 0; i < 100 && !full; ++i) {
    // Every probe is a new user with a complete body. The holders' bytes arrive in their own time,
    // so a probe that is still answered means trying again.
    RawClient probe(served.port());
    probe.Send(head("PUT", "/write", "p" + std::to_string(i), 50) + std::string(50, 'p'));
    probe.ReadUntil("\r\n\r\n", std::chrono::seconds(2));
    full = probe.received().starts_with("HTTP/1.1 503");
    if (!full) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(full);
  // Two bytes from a new user must pass although a newcomer's 50 were just refused.
  auto write = served.Client().Put("/write", {{"X-Wq-User-Id", "writer"}}, "ww", "text/plain");
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 200) << write->body;
  EXPECT_EQ(write->body, "2");
}

// Requests in flight while the routing is published again and again each
// run the chain they were routed to, never one that a Publish freed.
TEST(Engine, PublishingBesideRequestsFreesNoChainInUse) {
  Engine engine;
  engine.Use(Mark("a"));
  engine.Use(Mark("b"));
  // Returns the trace as the body, so "ab" proves that both middlewares ran, in order, before the
  // handler.
  engine.Root().GET("/ping", [](Context& c) { c.Data(200, "text/plain", c.ResponseHeader("X-Trace")); });
  engine.Publish();
  ServedEngine served(engine);
  std::atomic<bool> publishing = true;
  // The routes never change, so each answer must stay the same however often the routing is
  // replaced.
  std::thread publisher([&] {
    while (publishing.load()) engine.Publish();
  });
  std::atomic<int> wrong = 0;
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&] {
      auto client = served.Client();
      client.set_keep_alive(true);
      for (int i = 0; i < 500; ++i) {
        auto res = client.Get("/ping");
        if (!res || res->status != 200 || res->body != "ab") ++wrong;
      }
    });
  }
  // Clients are joined first so that publishing lasts as long as their 2000 requests. The
  // publisher ends only once the flag is cleared, so joining it earlier would hang.
  for (auto& client : clients) client.join();
  publishing.store(false);
  publisher.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Engine, BindFailureNamesTheAddress) {
  Engine first;
  // Port 0 lets the system pick a free port. The first engine stays in scope, so the second meets
  // an address already in use.
  int port = *first.Bind("127.0.0.1", 0);
  Engine second;
  auto bound = second.Bind("127.0.0.1", port);
  ASSERT_FALSE(bound);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the system's own reason open.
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

}  // namespace engine_test_cc
}  // namespace
}  // namespace http
