#include <gtest/gtest.h>

#include "http/harness.h"
#include "http/middleware/cors.h"
#include "http/middleware/identity.h"

namespace http::middleware {
namespace {

struct Outcome {
  int status;
  bool reached;
  std::vector<std::string> errors;
  std::string uid, device;
  std::map<std::string, std::string> headers;
};

Outcome Drive(HandlerFunc middleware, httplib::Request req) {
  Outcome out{0, false, {}, "", "", {}};
  HandlersChain chain{std::move(middleware), [&](Context& c) {
                        out.reached = true;
                        out.uid = c.Get("uid").value_or("");
                        out.device = c.Get("deviceId").value_or("");
                      }};
  Context c(req, &chain, {}, req.remote_addr, util::Context::Background());
  c.Next();
  out.status = c.Status();
  for (const auto& e : c.Errors()) out.errors.push_back(e.message());
  for (const auto& [k, v] : c.ResponseHeaders()) out.headers[k] = v;
  return out;
}

TEST(Identity, HeadersFromTrustedPeersOnly) {
  HandlerFunc auth = UserAuth({"10.0.0.9"});
  const httplib::Headers both{{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d1"}};
  struct Case {
    const char* name;
    const char* path;
    httplib::Headers headers;
    const char* peer;
    int status;
    const char* error;  // "" when passed
  };
  const Case cases[] = {
      {"both headers", "/settings", both, "127.0.0.1", 200, ""},
      {"ipv6 loopback", "/settings", both, "::1", 200, ""},
      {"listed peer", "/settings", both, "10.0.0.9", 200, ""},
      {"other peer", "/settings", both, "10.0.0.5", 401, "untrusted peer 10.0.0.5"},
      {"no user", "/settings", {{"X-Wq-Device-Id", "d1"}}, "127.0.0.1", 401, "missing user id"},
      {"empty user",
       "/settings",
       {{"X-Wq-User-Id", ""}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "missing user id"},
      {"no device", "/settings", {{"X-Wq-User-Id", "42"}}, "127.0.0.1", 401, "missing device id"},
      {"invalid user",
       "/settings",
       {{"X-Wq-User-Id", "../42"}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "invalid user id"},
      {"encoded user",
       "/settings",
       {{"X-Wq-User-Id", "4%32"}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "invalid user id"},
      {"repeated user",
       "/settings",
       {{"X-Wq-User-Id", "42"}, {"X-Wq-User-Id", "7"}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "repeated user id header"},
      {"repeated device",
       "/settings",
       {{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d1"}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "repeated device id header"},
      {"invalid device",
       "/settings",
       {{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d 1"}},
       "127.0.0.1",
       401,
       "invalid device id"},
      {"encoded device",
       "/settings",
       {{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d%00"}},
       "127.0.0.1",
       401,
       "invalid device id"},
      {"device with NUL",
       "/settings",
       {{"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", std::string("d1\0x", 4)}},
       "127.0.0.1",
       401,
       "invalid device id"},
      {"user with NUL",
       "/settings",
       {{"X-Wq-User-Id", std::string("42\0", 3)}, {"X-Wq-Device-Id", "d1"}},
       "127.0.0.1",
       401,
       "invalid user id"},
      {"mcp", "/mcp", {}, "127.0.0.1", 200, ""},
      {"below mcp", "/mcp/session", {}, "127.0.0.1", 200, ""},
      {"mcpx", "/mcpx", {}, "127.0.0.1", 401, "missing user id"},
      {"mcp from other peer", "/mcp", {}, "10.0.0.5", 401, "untrusted peer 10.0.0.5"},
  };
  for (const Case& c : cases) {
    Outcome out = Drive(auth, testing::MakeRequest("GET", c.path, c.headers, c.peer));
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.reached, c.status == 200) << c.name;
    if (*c.error != '\0') {
      EXPECT_EQ(out.errors, std::vector<std::string>{c.error}) << c.name;
    } else {
      EXPECT_TRUE(out.errors.empty()) << c.name;
    }
  }
  Outcome ok = Drive(auth, testing::MakeRequest("GET", "/settings", both));
  EXPECT_EQ(ok.uid, "42");
  EXPECT_EQ(ok.device, "d1");
}

TEST(Identity, SkipList) {
  auto skip = GetAuthSkipPaths();
  EXPECT_TRUE(ShouldSkipAuth("/healthz", skip));
  EXPECT_FALSE(ShouldSkipAuth("/healthz/x", skip));
  EXPECT_TRUE(ShouldSkipAuth("/mcp", skip));
  EXPECT_TRUE(ShouldSkipAuth("/mcp/", skip));
  EXPECT_FALSE(ShouldSkipAuth("/mcpx", skip));
}

TEST(CORS, OriginsAndPreflight) {
  HandlerFunc cors = CORS({"https://app.example"});
  struct Case {
    const char* name;
    const char* method;
    httplib::Headers headers;
    int status;
    bool reached;
    const char* allow_origin;
  };
  const Case cases[] = {
      {"no origin", "GET", {}, 200, true, ""},
      {"own host", "GET", {{"Origin", "http://127.0.0.1:6678"}, {"Host", "127.0.0.1:6678"}}, 200, true, ""},
      {"allowed", "GET", {{"Origin", "https://app.example"}}, 200, true, "https://app.example"},
      {"refused", "GET", {{"Origin", "https://evil.example"}}, 403, false, ""},
      {"preflight", "OPTIONS", {{"Origin", "https://app.example"}}, 204, false, "https://app.example"},
      {"refused preflight", "OPTIONS", {{"Origin", "https://evil.example"}}, 403, false, ""},
  };
  for (const Case& c : cases) {
    Outcome out = Drive(cors, testing::MakeRequest(c.method, "/settings", c.headers));
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.reached, c.reached) << c.name;
    EXPECT_EQ(out.headers["Access-Control-Allow-Origin"], c.allow_origin) << c.name;
    EXPECT_EQ(out.headers["Access-Control-Allow-Credentials"], *c.allow_origin ? "true" : "") << c.name;
  }
  Outcome preflight = Drive(cors, testing::MakeRequest("OPTIONS", "/settings", {{"Origin", "https://app.example"}}));
  EXPECT_EQ(preflight.headers["Access-Control-Allow-Headers"],
            "Origin,Content-Type,Authorization,X-Wq-User-Id,X-Wq-Device-Id");
  Outcome none = Drive(CORS({}), testing::MakeRequest("GET", "/", {{"Origin", "https://app.example"}}));
  EXPECT_EQ(none.status, 403);
}

}  // namespace
}  // namespace http::middleware
