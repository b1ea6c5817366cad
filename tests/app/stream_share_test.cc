#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mcp_requests.h"
#include "app/service_process.h"
#include "http/raw_client.h"

// The event streams of one user take a share of the server's streams, not
// all of them.
namespace app {
namespace {
namespace stream_share_test_cc {

using http::testing::RawClient;
using testing::ServiceProcess;

constexpr int kStreamsPerUser = 16;

// The status line of a stream opened for `user`, which stays open.
std::string OpenStream(RawClient& raw, const std::string& user, const std::string& path) {
  raw.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user + "\r\nX-Wq-Device-Id: d1\r\n\r\n");
  raw.ReadUntil("\r\n\r\n");
  return raw.received().substr(0, 12);
}

// The status line of the event stream of a new MCP session of `user`.
std::string OpenMcpStream(ServiceProcess& service, RawClient& raw, const std::string& user) {
  httplib::Headers headers = {{"Accept", "application/json, text/event-stream"}, {"X-Wq-User-Id", user}};
  auto init = service.Client().Post("/mcp", headers, testing::kMcpInitialize, "application/json");
  if (!init || init->status != 200) return "no session";
  raw.Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nX-Wq-User-Id: " + user +
           "\r\nMcp-Session-Id: " + init->get_header_value("Mcp-Session-Id") + "\r\n\r\n");
  raw.ReadUntil("\r\n\r\n");
  return raw.received().substr(0, 12);
}

// MCP event streams count in the share of their session's user: a user's
// 17th stream is refused whichever kind fills the share and whichever kind
// asks, while another user's stream opens.
TEST(StreamShareE2E, McpStreamsCountInTheirUsersShare) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  struct Case {
    const char* user;
    bool fill_with_mcp;
    bool ask_with_mcp;
  };
  const Case cases[] = {{"mcp-full", true, false}, {"mcp-full", true, true}, {"rest-full", false, true}};
  std::map<std::string, std::vector<std::unique_ptr<RawClient>>> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.ask_with_mcp ? " asks by MCP" : " asks by REST"));
    auto open = [&](RawClient& raw, bool mcp, const std::string& user) {
      return mcp ? OpenMcpStream(service, raw, user) : OpenStream(raw, user, "/medialib/status/stream");
    };
    auto& mine = held[c.user];
    while (mine.size() < static_cast<size_t>(kStreamsPerUser)) {
      mine.push_back(std::make_unique<RawClient>(service.port()));
      ASSERT_EQ(open(*mine.back(), c.fill_with_mcp, c.user), "HTTP/1.1 200") << "stream " << mine.size();
    }
    RawClient beyond(service.port());
    EXPECT_EQ(open(beyond, c.ask_with_mcp, c.user), "HTTP/1.1 429");
    RawClient other(service.port());
    EXPECT_EQ(open(other, c.ask_with_mcp, std::string("other-") + c.user), "HTTP/1.1 200");
  }
}

TEST(StreamShareE2E, OneUsersStreamsLeaveOtherUsersTheirs) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  std::vector<std::unique_ptr<RawClient>> u1;
  for (int i = 0; i < kStreamsPerUser; ++i) {
    u1.push_back(std::make_unique<RawClient>(service.port()));
    const char* path = i % 2 == 0 ? "/medialib/status/stream" : "/media/match-tasks/stream";
    ASSERT_EQ(OpenStream(*u1.back(), "u1", path), "HTTP/1.1 200") << "stream " << i << " " << path;
  }
  RawClient beyond(service.port());
  EXPECT_EQ(OpenStream(beyond, "u1", "/medialib/status/stream"), "HTTP/1.1 429");
  EXPECT_TRUE(beyond.ReadUntil("too many open streams of this user")) << beyond.received();

  RawClient other(service.port());
  EXPECT_EQ(OpenStream(other, "u2", "/medialib/status/stream"), "HTTP/1.1 200");

  // A stream that ends gives its place back to its user.
  u1.pop_back();
  for (int attempt = 0; attempt < 50; ++attempt) {
    RawClient again(service.port());
    std::string status = OpenStream(again, "u1", "/media/match-tasks/stream");
    if (status == "HTTP/1.1 200") return;
    ASSERT_EQ(status, "HTTP/1.1 429");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the place of u1's closed stream was never given back";
}

}  // namespace stream_share_test_cc
}  // namespace
}  // namespace app
