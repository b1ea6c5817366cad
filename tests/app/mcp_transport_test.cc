#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mcp_requests.h"
#include "app/service_process.h"
#include "http/raw_client.h"
#include "util/json.h"

// The MCP endpoint's protections through the real binary and its whole
// middleware chain: browser origins, idle sessions, and streams that never
// close.
namespace app {
namespace {
namespace mcp_transport_test_cc {

using http::testing::RawClient;
using testing::kAllowedOrigin;
using testing::ServiceProcess;

const httplib::Headers kAccept = {{"Accept", "application/json, text/event-stream"}};
constexpr char kPing[] = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
// A little longer than a session's use protects it from a full table.
constexpr auto kSessionFloor = std::chrono::milliseconds(10500);

class McpTransportE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new ServiceProcess(
        ServiceProcess::Env{{"CORS_ALLOWED_ORIGINS", kAllowedOrigin}, {"ZEQ_MOVIE_MCP_SESSION_IDLE_SECONDS", "2"}});
    ASSERT_TRUE(service_->WaitReady()) << service_->Output();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  static httplib::Result Post(const std::string& body, httplib::Headers headers = {}) {
    headers.insert(kAccept.begin(), kAccept.end());
    return service_->Client().Post("/mcp", headers, body, "application/json");
  }
  static std::string OpenSession() {
    auto res = Post(testing::kMcpInitialize);
    if (!res || res->status != 200) return "";
    return res->get_header_value("Mcp-Session-Id");
  }

  static ServiceProcess* service_;
};
ServiceProcess* McpTransportE2E::service_ = nullptr;

TEST_F(McpTransportE2E, OnlyTheOwnHostAndListedOriginsReachTheEndpoint) {
  std::string self = "127.0.0.1:" + std::to_string(service_->port());
  // A local client served from another loopback port.
  std::string other_port = std::to_string(service_->port() == 65535 ? 1 : service_->port() + 1);
  struct Case {
    std::string origin;
    std::string host;  // empty: the client's own
    int status;
  };
  const Case cases[] = {
      {"", "", 200},
      {"http://" + self, "", 200},
      {"https://" + self, "", 200},
      {kAllowedOrigin, "", 200},
      {"http://localhost:" + std::to_string(service_->port()), "localhost:" + std::to_string(service_->port()), 200},
      // A page of another local web server is another site.
      {"http://127.0.0.1:" + other_port, "", 403},
      {"http://localhost:" + other_port, "", 403},
      {"http://[::1]:" + other_port, "", 403},
      {"https://localhost", "", 403},
      {"http://localhost:" + std::to_string(service_->port()), "", 403},
      {"http://localhost.evil.example:" + other_port, "", 403},
      {"http://127.0.0.2:" + other_port, "", 403},
      {"https://app.example:444", "", 403},
      {"https://evil.example", "", 403},
      // DNS rebinding: a foreign page whose own name points at the service.
      {"http://evil.example:" + std::to_string(service_->port()), "evil.example:" + std::to_string(service_->port()),
       403},
      {"http://evil.example", "evil.example", 403},
  };
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    if (!c.host.empty()) headers.emplace("Host", c.host);
    auto res = Post(testing::kMcpInitialize, headers);
    ASSERT_TRUE(res) << c.origin;
    EXPECT_EQ(res->status, c.status) << c.origin << " / " << c.host << ": " << res->body;
    EXPECT_EQ(res->get_header_value("Mcp-Session-Id").empty(), c.status != 200) << c.origin;
    // A browser page of an admitted origin may read the answer and its session.
    bool cross = c.status == 200 && !c.origin.empty();
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), cross ? c.origin : "") << c.origin;
    EXPECT_EQ(res->get_header_value("Access-Control-Expose-Headers"), cross ? "Mcp-Session-Id" : "") << c.origin;

    httplib::Headers preflight;
    if (!c.origin.empty()) preflight.emplace("Origin", c.origin);
    if (!c.host.empty()) preflight.emplace("Host", c.host);
    preflight.emplace("Access-Control-Request-Method", "POST");
    auto options = service_->Client().Options("/mcp", preflight);
    ASSERT_TRUE(options) << c.origin;
    EXPECT_EQ(options->status, c.origin.empty() ? 405 : c.status == 200 ? 204 : 403) << c.origin;
    if (cross) {
      EXPECT_NE(options->get_header_value("Access-Control-Allow-Headers").find("Mcp-Session-Id"), std::string::npos)
          << c.origin;
    }
  }
  // The rest of the service keeps the frame's own rule for the same pair.
  auto health = service_->Client().Get("/healthz", {{"Origin", "http://evil.example"}, {"Host", "evil.example"}});
  EXPECT_EQ(health->status, 200);
  // The REST routes answer the same origins alike.
  for (const Case& c : cases) {
    if (c.origin.empty() || !c.host.empty()) continue;
    auto root = service_->Client().Get("/", {{"Origin", c.origin}, {"X-Wq-User-Id", "42"}, {"X-Wq-Device-Id", "d1"}});
    ASSERT_TRUE(root) << c.origin;
    EXPECT_EQ(root->status, c.status) << c.origin;
  }
}

TEST_F(McpTransportE2E, IdleSessionIsForgotten) {
  std::string used = OpenSession();
  std::string idle = OpenSession();
  ASSERT_FALSE(used.empty());
  ASSERT_FALSE(idle.empty());
  // Requests keep a session alive; the other one stays untouched.
  for (int i = 0; i < 6; ++i) {
    auto ping = Post(kPing, {{"Mcp-Session-Id", used}});
    ASSERT_EQ(ping->status, 200) << "ping " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  auto expired = Post(kPing, {{"Mcp-Session-Id", idle}});
  EXPECT_EQ(expired->status, 404);
  EXPECT_NE(expired->body.find("session not found"), std::string::npos) << expired->body;
  EXPECT_EQ(service_->Client().Delete("/mcp", {{"Mcp-Session-Id", idle}})->status, 404);
}

// A request that names another user is refused too
// (hostile_clients_test.cc); one that names no valid user may not list a
// user's tools, take its stream or end it either.
TEST_F(McpTransportE2E, AUsersSessionAnswersOnlyRequestsThatNameTheUser) {
  const httplib::Headers owner = {{"X-Wq-User-Id", "mcp-owner"}};
  auto init = Post(testing::kMcpInitialize, owner);
  ASSERT_TRUE(init && init->status == 200);
  const std::string session = init->get_header_value("Mcp-Session-Id");
  auto open_stream = [&](const std::string& identity_lines) {
    RawClient raw(service_->port());
    raw.Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + session +
             "\r\n" + identity_lines + "\r\n");
    raw.ReadUntil("\r\n\r\n");
    return raw.received().substr(0, 12);
  };
  struct Case {
    const char* name;
    httplib::Headers headers;
    std::string lines;  // the same headers for a raw request
  };
  const Case cases[] = {
      {"no user header", {}, ""},
      {"a blank user", {{"X-Wq-User-Id", "  "}}, "X-Wq-User-Id:   \r\n"},
      {"an invalid user", {{"X-Wq-User-Id", "mcp-owner/x"}}, "X-Wq-User-Id: mcp-owner/x\r\n"},
      {"only the owner's device", {{"X-Wq-Device-Id", "d1"}}, "X-Wq-Device-Id: d1\r\n"},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = c.headers;
    headers.emplace("Mcp-Session-Id", session);
    auto list = Post(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})", headers);
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(list->status, 404) << c.name << ": " << list->body;
    EXPECT_NE(list->body.find("session not found"), std::string::npos) << c.name << ": " << list->body;
    EXPECT_EQ(open_stream(c.lines), "HTTP/1.1 404") << c.name;
    auto end = service_->Client().Delete("/mcp", headers);
    ASSERT_TRUE(end) << c.name;
    EXPECT_EQ(end->status, 404) << c.name;
  }
  // The owner's session is whole: its stream is free and it ends once.
  httplib::Headers mine = owner;
  mine.emplace("Mcp-Session-Id", session);
  EXPECT_EQ(Post(kPing, mine)->status, 200);
  EXPECT_EQ(open_stream("X-Wq-User-Id: mcp-owner\r\n"), "HTTP/1.1 200");
  EXPECT_EQ(service_->Client().Delete("/mcp", mine)->status, 204);
  EXPECT_EQ(Post(kPing, mine)->status, 404);
}

TEST(McpStreamsE2E, StreamsThatNeverCloseLeaveHealthAnswering) {
  // Sessions that never expire during the test.
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  std::vector<std::unique_ptr<RawClient>> clients;
  int open = 0, refused = 0;
  for (int i = 0; i < 600; ++i) {
    httplib::Headers headers = kAccept;
    // Users with a full share of streams, each session with its stream.
    const std::string user = "streams-" + std::to_string(i / 16);
    headers.emplace("X-Wq-User-Id", user);
    auto init = service.Client().Post("/mcp", headers, testing::kMcpInitialize, "application/json");
    ASSERT_TRUE(init && init->status == 200) << "session " << i;
    std::string session = init->get_header_value("Mcp-Session-Id");
    clients.push_back(std::make_unique<RawClient>(service.port()));
    clients.back()->Send("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nX-Wq-User-Id: " + user +
                         "\r\nMcp-Session-Id: " + session + "\r\n\r\n");
    ASSERT_TRUE(clients.back()->ReadUntil("\r\n\r\n")) << "stream " << i;
    std::string status = clients.back()->received().substr(0, 12);
    if (status == "HTTP/1.1 200") ++open;
    if (status == "HTTP/1.1 503") ++refused;
  }
  // A stream costs a socket and a small buffer: 600 streams, each user
  // within its share, are all admitted.
  EXPECT_EQ(open, 600);
  EXPECT_EQ(refused, 0);
  for (int i = 0; i < 5; ++i) {
    auto health = service.Client().Get("/healthz");
    ASSERT_TRUE(health) << "health check " << i;
    EXPECT_EQ(health->status, 200);
  }
}

// Opens sessions of the service and pings them, each as a user or, for
// "", without identity.
class Sessions {
 public:
  explicit Sessions(const ServiceProcess& service) : client_(service.Client()) {}
  // The status of the initialize and the session it opened.
  std::pair<int, std::string> Open(const std::string& user) {
    auto res = client_.Post("/mcp", WithUser(kAccept, user), testing::kMcpInitialize, "application/json");
    if (!res) return {0, ""};
    return {res->status, res->get_header_value("Mcp-Session-Id")};
  }
  int Ping(const std::string& session, const std::string& user) {
    httplib::Headers headers = WithUser(kAccept, user);
    headers.emplace("Mcp-Session-Id", session);
    auto res = client_.Post("/mcp", headers, kPing, "application/json");
    return res ? res->status : 0;
  }

 private:
  static httplib::Headers WithUser(httplib::Headers headers, const std::string& user) {
    if (!user.empty()) headers.emplace("X-Wq-User-Id", user);
    return headers;
  }

  httplib::Client client_;
};

// Sessions are counted by the identity of the initialize that opened them:
// anonymous peers share one bucket and make room in it for each other, and
// a user who opens too many loses the oldest; nobody refuses another's.
TEST(McpSessionsE2E, AnonymousPeersNeverRefuseAUsersSession) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  Sessions sessions(service);

  std::vector<std::string> anonymous;
  for (int i = 0; i < 1000; ++i) {
    auto [status, session] = sessions.Open("");
    ASSERT_EQ(status, 200) << "anonymous initialize " << i;
    anonymous.push_back(session);
  }
  EXPECT_EQ(sessions.Ping(anonymous.front(), ""), 404) << "the least recently used made room";
  EXPECT_EQ(sessions.Ping(anonymous.back(), ""), 200);

  std::vector<std::string> mine;
  for (int i = 0; i < 33; ++i) {
    auto [status, session] = sessions.Open("u1");
    ASSERT_EQ(status, 200) << "u1's initialize " << i;
    mine.push_back(session);
  }
  EXPECT_EQ(sessions.Ping(mine.front(), "u1"), 404) << "u1's 33rd session ended its least recently used";
  for (size_t i = 1; i < mine.size(); ++i) EXPECT_EQ(sessions.Ping(mine[i], "u1"), 200) << "u1's session " << i;
  auto [other, session] = sessions.Open("u2");
  EXPECT_EQ(other, 200);
  EXPECT_EQ(sessions.Ping(session, "u2"), 200);
}

// The shares add up to more than the table: 100 anonymous sessions and 32
// of each of 29 users fill its 1,000 places, and each newer session ends
// one without a stream, unused for the floor, of the owner who holds the
// most: here the least recently used anonymous one.
TEST(McpSessionsE2E, AFullTableOfUsersSessionsStillAdmitsANewUser) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  Sessions sessions(service);

  std::vector<std::string> anonymous;
  for (int i = 0; i < 100; ++i) {
    auto [status, session] = sessions.Open("");
    ASSERT_EQ(status, 200) << "anonymous initialize " << i;
    anonymous.push_back(session);
  }
  std::this_thread::sleep_for(kSessionFloor);
  std::string last;
  for (int u = 0; u < 29; ++u) {
    for (int i = 0; i < 32; ++i) {
      auto [status, session] = sessions.Open("full-" + std::to_string(u));
      ASSERT_EQ(status, 200) << "user " << u << "'s initialize " << i;
      last = session;
    }
  }
  auto [status, session] = sessions.Open("newcomer");
  ASSERT_EQ(status, 200);
  EXPECT_EQ(sessions.Ping(session, "newcomer"), 200);
  // 1,029 sessions opened: the 29 oldest went, and only they.
  for (int i = 0; i < 29; ++i) EXPECT_EQ(sessions.Ping(anonymous[i], ""), 404) << "anonymous session " << i;
  EXPECT_EQ(sessions.Ping(anonymous[29], ""), 200);
  EXPECT_EQ(sessions.Ping(last, "full-28"), 200);
}

// A full table ends sessions of the owners who hold the most, never one
// used within the floor: a user who used a session a moment ago keeps it
// while anonymous peers and 29 users fill the table.
TEST(McpSessionsE2E, ASessionUsedJustNowOutlivesAFullTable) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  Sessions sessions(service);
  auto [opened, mine] = sessions.Open("victim");
  ASSERT_EQ(opened, 200);
  ASSERT_EQ(sessions.Ping(mine, "victim"), 200);

  std::vector<std::string> anonymous;
  for (int i = 0; i < 100; ++i) {
    auto [status, session] = sessions.Open("");
    ASSERT_EQ(status, 200) << "anonymous initialize " << i;
    anonymous.push_back(session);
  }
  for (int u = 0; u < 29; ++u) {
    for (int i = 0; i < 32; ++i) {
      auto [status, session] = sessions.Open("filler-" + std::to_string(u));
      ASSERT_TRUE(status == 200 || status == 503) << status;
    }
  }
  EXPECT_EQ(sessions.Ping(mine, "victim"), 200) << "the victim's session was ended";
}

// Sessions without identity keep room for each other however many of them
// hold streams: those streams have a share of their own.
TEST(McpSessionsE2E, AnonymousStreamsLeaveRoomForANewAnonymousSession) {
  ServiceProcess service;
  ASSERT_TRUE(service.WaitReady()) << service.Output();
  Sessions sessions(service);
  std::vector<std::unique_ptr<RawClient>> streams;
  int open = 0, refused = 0;
  for (int i = 0; i < 100; ++i) {
    auto [status, session] = sessions.Open("");
    ASSERT_EQ(status, 200) << "anonymous initialize " << i;
    streams.push_back(std::make_unique<RawClient>(service.port()));
    streams.back()->Send(
        "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + session + "\r\n\r\n");
    ASSERT_TRUE(streams.back()->ReadUntil("\r\n\r\n")) << "stream " << i;
    std::string status_line = streams.back()->received().substr(0, 12);
    open += status_line == "HTTP/1.1 200";
    refused += status_line == "HTTP/1.1 429";
  }
  EXPECT_EQ(open, 16);
  EXPECT_EQ(refused, 84);
  auto [status, session] = sessions.Open("");
  EXPECT_EQ(status, 200) << "a new anonymous session";
  EXPECT_EQ(sessions.Ping(session, ""), 200);
  auto [user_status, user_session] = sessions.Open("u1");
  EXPECT_EQ(user_status, 200);
}

}  // namespace mcp_transport_test_cc
}  // namespace
}  // namespace app
