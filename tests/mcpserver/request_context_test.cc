/*
 * Checks how the identity of a tool call is taken from the HTTP headers that the call arrived
 * with. A request is built by hand and handed to NewRequestContext, which gives either a user with
 * an optional device or an error naming the header at fault.
 */
#include "mcpserver/business/request_context.h"

#include <gtest/gtest.h>

#include "http/context.h"
#include "http/harness.h"

namespace mcpserver::business {
namespace {
namespace request_context_test_cc {

TEST(RequestContextTest, IdentityComesTrimmedFromTheHeadersOfTheCall) {
  struct Case {
    httplib::Headers headers;
    std::string user;
    std::string device;
    std::string error;
  };
  // The device may be absent, the user may not. A user of nothing but blanks, the wide space
  // U+3000 among them, counts as missing, while "..", a slash or a percent sign makes an id
  // invalid.
  const std::vector<Case> cases = {
      {{{"X-Wq-User-Id", " alice "}, {"X-Wq-Device-Id", "\ttv "}}, "alice", "tv", ""},
      {{{"x-wq-user-id", "alice"}}, "alice", "", ""},
      {{}, "", "", "not auth: missing X-Wq-User-Id"},
      {{{"X-Wq-User-Id", " \t\u3000"}}, "", "", "not auth: missing X-Wq-User-Id"},
      {{{"X-Wq-User-Id", ".."}}, "", "", "not auth: invalid X-Wq-User-Id"},
      {{{"X-Wq-User-Id", "a/b"}}, "", "", "not auth: invalid X-Wq-User-Id"},
      {{{"X-Wq-User-Id", "4%32"}}, "", "", "not auth: invalid X-Wq-User-Id"},
      {{{"X-Wq-User-Id", "alice"}, {"X-Wq-Device-Id", "tv%2F"}}, "", "", "not auth: invalid X-Wq-Device-Id"},
  };
  for (const Case& c : cases) {
    http::Request req = http::testing::MakeRequest("POST", "/mcp", c.headers);
    http::HandlersChain chain;
    // The tool request keeps a pointer to this context, so the context must outlive it.
    http::Context http(req, &chain, {}, "127.0.0.1", util::Context::Background());
    ToolRequest request{{util::Context::Background(), &http}, "tool", util::Json::object()};
    auto rc = NewRequestContext(util::Context::Background(), &request);
    if (!c.error.empty()) {
      ASSERT_FALSE(rc);
      EXPECT_EQ(rc.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(rc) << rc.error().message();
    EXPECT_EQ(rc->UserID, c.user);
    EXPECT_EQ(rc->DeviceID, c.device);
  }
}

TEST(RequestContextTest, MissingRequestOrMetadataFails) {
  auto none = NewRequestContext(util::Context::Background(), nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "missing mcp tool request");
  // A default request has no HTTP context to read headers from, which is a different error from
  // having no request.
  ToolRequest bare;
  auto no_meta = NewRequestContext(util::Context::Background(), &bare);
  ASSERT_FALSE(no_meta);
  EXPECT_EQ(no_meta.error().message(), "missing mcp request metadata");
}

}  // namespace request_context_test_cc
}  // namespace
}  // namespace mcpserver::business
