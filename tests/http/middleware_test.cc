/*
 * Runs the identity, CORS and host-check middlewares directly, with no server behind them. Drive
 * puts one middleware in front of a handler that notes it was reached, runs the chain on a made-up
 * request and copies what the context holds afterwards into an Outcome. The table tests then
 * compare status, errors and headers, and whether the second handler ran, which tells a refusal
 * from a pass. ShouldSkipAuth and HostAllowed are also called on their own, for rules that need no
 * chain.
 */
#include <gtest/gtest.h>

#include "http/harness.h"
#include "http/middleware/cors.h"
#include "http/middleware/host_check.h"
#include "http/middleware/identity.h"

namespace http::middleware {
namespace {
namespace middleware_test_cc {

// What is left to see after one run of a chain. The ids are filled only by the last handler, so
// they stay empty for a refused request even if a middleware had set them.
struct Outcome {
  int status;
  // Set by the handler behind the middleware, so false means that the chain was stopped.
  bool reached;
  std::vector<std::string> errors;
  std::string uid, device;
  // One value for each name: if a response header were repeated, the last one copied would win.
  std::map<std::string, std::string> headers;
};

// Runs `middleware` and then a recording handler on `req`. The recording handler sets no status,
// so the 200 that the tables expect of a passed request does not come from it. The chain and the
// request are locals that the context works on, so everything needed is copied into the Outcome
// before returning.
Outcome Drive(HandlerFunc middleware, Request req) {
  Outcome out{0, false, {}, "", "", {}};
  HandlersChain chain{std::move(middleware), [&](Context& c) {
                        out.reached = true;
                        // An id that was never set is recorded as "", the same as an empty one.
                        out.uid = c.Get("uid").value_or("");
                        out.device = c.Get("deviceId").value_or("");
                      }};
  Context c(req, &chain, {}, req.remote_addr, util::Context::Background());
  // Both handlers run inside this call, so `out.reached` and the ids are settled once it returns;
  // status, errors and headers are read only after that.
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
  // Ids are judged as they arrive, without decoding: 4%32 would decode to 42 and is still invalid.
  // A repeated header is refused even when both values agree, as with d1 twice. Ids holding a NUL
  // are built with an explicit length, since a plain literal would end at the NUL and test a
  // shorter id.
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
    // An empty expected error means none at all; otherwise the list must hold exactly this one
    // message, so a refusal that reported two would fail.
    if (*c.error != '\0') {
      EXPECT_EQ(out.errors, std::vector<std::string>{c.error}) << c.name;
    } else {
      EXPECT_TRUE(out.errors.empty()) << c.name;
    }
  }
  // The table checks only pass or refuse; this checks that the header values reach later handlers
  // under the keys uid and deviceId.
  Outcome ok = Drive(auth, testing::MakeRequest("GET", "/settings", both));
  EXPECT_EQ(ok.uid, "42");
  EXPECT_EQ(ok.device, "d1");
}

// /healthz is skipped as an exact path, while /mcp also covers what lies below it. The match ends
// at a segment, so /mcpx is not skipped although it starts with the same letters.
TEST(Identity, SkipList) {
  auto skip = GetAuthSkipPaths();
  EXPECT_TRUE(ShouldSkipAuth("/healthz", skip));
  EXPECT_FALSE(ShouldSkipAuth("/healthz/x", skip));
  EXPECT_TRUE(ShouldSkipAuth("/mcp", skip));
  EXPECT_TRUE(ShouldSkipAuth("/mcp/", skip));
  EXPECT_FALSE(ShouldSkipAuth("/mcpx", skip));
}

// A request passes without CORS headers when it has no Origin or when its Origin names its own
// Host. Otherwise the origin must be in the list: a listed one is echoed back, another gets 403.
// An allowed preflight is answered with 204 and goes no further.
TEST(CORS, OriginsAndPreflight) {
  HandlerFunc cors = CORS({"https://app.example"});
  struct Case {
    const char* name;
    const char* method;
    httplib::Headers headers;
    int status;
    bool reached;
    // Empty when no origin may be granted, in which case the credentials header must be missing
    // too.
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
    // Indexing the map gives "" for a header that was not sent, so an absent header compares equal
    // to an empty expectation.
    EXPECT_EQ(out.headers["Access-Control-Allow-Origin"], c.allow_origin) << c.name;
    EXPECT_EQ(out.headers["Access-Control-Allow-Credentials"], *c.allow_origin ? "true" : "") << c.name;
  }
  Outcome preflight = Drive(cors, testing::MakeRequest("OPTIONS", "/settings", {{"Origin", "https://app.example"}}));
  EXPECT_EQ(preflight.headers["Access-Control-Allow-Headers"],
            "Origin,Content-Type,Authorization,X-Wq-User-Id,X-Wq-Device-Id");
  // With an empty list a foreign origin is refused; no Host is given here that the origin could
  // match.
  Outcome none = Drive(CORS({}), testing::MakeRequest("GET", "/", {{"Origin", "https://app.example"}}));
  EXPECT_EQ(none.status, 403);
}

// A host passes as any IP address, as localhost, or as a listed name. Names are compared without
// regard to case and to one trailing dot, so a name that merely begins with a permitted one is
// refused.
TEST(HostCheck, AddressesLocalhostAndGatewayNames) {
  // The second name is listed with the root's dot on purpose: gw.example must match it without the
  // dot, so both sides have to be normalised.
  const std::vector<std::string> allowed{"movies.home.example", "gw.example."};
  struct Case {
    std::string host;
    bool allowed;
  };
  // Port 66789 is refused as it is above 65535. IPv6 needs its brackets, and brackets may hold
  // nothing but an IPv6 address. The literal with \xa7 is split in two because a hex escape
  // swallows every hex digit after it, and the a of alhost is one.
  const Case cases[] = {
      {"127.0.0.1:6678", true},
      {"127.0.0.1", true},
      {"127.8.9.10:1", true},
      {"localhost:6678", true},
      {"LocalHost", true},
      {"[::1]:6678", true},
      {"[::1]", true},
      {"movies.home.example:443", true},
      {"Movies.Home.Example", true},
      {"gw.example", true},
      // No DNS answer can make an address a rebound name: a gateway may
      // reach the service by any of them.
      {"192.168.1.21", true},
      {"192.168.1.21:8080", true},
      {"128.0.0.1", true},
      {"0.0.0.0", true},
      {"[::2]:6678", true},
      {"[fd00:0::5]", true},
      {"[::FFFF:10.0.0.1]", true},
      // The root's dot of a fully qualified name, and an empty port.
      {"localhost.", true},
      {"localhost.:6678", true},
      {"movies.home.example.", true},
      {"gw.example.:443", true},
      {"localhost:", true},
      {"127.0.0.1:", true},
      {"[::1]:", true},
      // DNS rebinding: a foreign page's own name.
      {"rebind.example:6678", false},
      {"rebind.example.", false},
      {"localhost.rebind.example", false},
      {"movies.home.example.rebind.example", false},
      {"localhost..", false},
      {".", false},
      {"127.0.0.1.rebind.example", false},
      // Not a host with an optional port.
      {"", false},
      {":6678", false},
      {"localhost:66789", false},
      {"localhost:6678x", false},
      {"localhost:66:78", false},
      {"::1", false},
      {"[::1", false},
      {"[]:6678", false},
      {"[::1]x", false},
      {"[::1].", false},
      {"[localhost]", false},
      {"[rebind.example]", false},
      {std::string("localhost\0.rebind.example", 26), false},
      {std::string("127.0.0.1\0", 10), false},
      {"localhost\r\nX: y", false},
      {"local host", false},
      {"lo\xc3\xa7"
       "alhost",
       false},
      {"\xff\xfe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HostAllowed(c.host, allowed), c.allowed) << c.host;
  // At most 255 bytes of host.
  EXPECT_TRUE(HostAllowed(std::string(255, 'a') + ":1", {std::string(255, 'a')}));
  // The list holds this very name, so only its length can be the reason for the refusal.
  EXPECT_FALSE(HostAllowed(std::string(256, 'a'), {std::string(256, 'a')}));
}

TEST(HostCheck, RefusesBeforeTheRestOfTheChain) {
  HandlerFunc check = HostCheck({"movies.home.example"});
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"loopback", {{"Host", "127.0.0.1:6678"}}, 200},
      {"gateway name", {{"Host", "movies.home.example"}}, 200},
      {"foreign", {{"Host", "rebind.example:6678"}}, 403},
      {"missing", {}, 403},
      {"repeated", {{"Host", "127.0.0.1"}, {"Host", "rebind.example"}}, 403},
  };
  for (const Case& c : cases) {
    Outcome out = Drive(check, testing::MakeRequest("GET", "/media", c.headers));
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.reached, c.status == 200) << c.name;
    // A refusal leaves exactly one error on the context, and a pass leaves none.
    EXPECT_EQ(out.errors.size(), c.status == 200 ? 0u : 1u) << c.name;
  }
  // The request log names what was refused.
  EXPECT_EQ(Drive(check, testing::MakeRequest("GET", "/", {{"Host", "rebind.example:6678"}})).errors,
            std::vector<std::string>{"host not allowed: rebind.example:6678"});
  // With several headers the message gives their number instead of a value.
  EXPECT_EQ(Drive(check, testing::MakeRequest("GET", "/", {{"Host", "a"}, {"Host", "b"}})).errors,
            std::vector<std::string>{"host not allowed: 2 Host headers"});
}

}  // namespace middleware_test_cc
}  // namespace
}  // namespace http::middleware
