#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mcpserver/server.h"
#include "mcpserver/test_server.h"

// The transport's protections: browser origins, idle and surplus sessions,
// and the protocol versions with their batching rule.
namespace mcpserver {
namespace {
namespace transport_safety_test_cc {

const httplib::Headers kAccept = {{"Accept", "application/json, text/event-stream"}};

std::string InitializeBody(const std::string& version) {
  return util::DumpJson({{"jsonrpc", "2.0"},
                         {"id", 0},
                         {"method", "initialize"},
                         {"params",
                          {{"protocolVersion", version},
                           {"capabilities", util::Json::object()},
                           {"clientInfo", {{"name", "test"}, {"version", "1"}}}}}});
}

httplib::Result Initialize(httplib::Client& client, const std::string& version = "2025-06-18",
                           httplib::Headers headers = {}) {
  headers.insert(kAccept.begin(), kAccept.end());
  return client.Post("/mcp", headers, InitializeBody(version), "application/json");
}

httplib::Result Ping(httplib::Client& client, const std::string& session) {
  httplib::Headers headers = kAccept;
  headers.emplace("Mcp-Session-Id", session);
  return client.Post("/mcp", headers, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "application/json");
}

// A rebound name never reaches the transport: the frame's Host check in
// front of it refuses the name (tests/app/host_check_test.cc).
TEST(McpOriginTest, OnlyTheOwnHostAndListedOriginsReachTheEndpoint) {
  testing::TestServer server(TransportOptions{.allowed_origins = {"https://app.example"}});
  httplib::Client client = server.Client();
  const std::string self = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string origin;
    std::string host;  // empty: the client's own
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"", "", 200},
           {"http://" + self, "", 200},
           {"https://" + self, "", 200},
           {"http://localhost:8080", "localhost:8080", 200},
           {"https://app.example", "", 200},
           // Another port of this machine is another site.
           {"http://localhost:5173", "", 403},
           {"http://127.0.0.1:9", "", 403},
           {"https://[::1]:8443", "", 403},
           {"http://localhost", "", 403},
           {"http://127.0.0.1", "", 403},
           {"http://" + self + "/", "", 403},
           {"http://localhost:8080", "localhost:8081", 403},
           {"https://app.example.evil", "", 403},
           {"http://localhost.evil.example", "", 403},
           {"http://127.0.0.1.evil.example", "", 403},
           {"http://localhost:80x", "", 403},
           {"null", "", 403},
           {"file://", "", 403},
       }) {
    httplib::Headers headers;
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    if (!c.host.empty()) headers.emplace("Host", c.host);
    auto res = Initialize(client, "2025-06-18", headers);
    ASSERT_TRUE(res) << c.origin;
    EXPECT_EQ(res->status, c.status) << c.origin << " " << res->body;
    if (c.status == 403) {
      EXPECT_TRUE(res->get_header_value("Mcp-Session-Id").empty());
    }
  }
  // Every method is guarded, not only the opening one.
  auto opened = Initialize(client);
  std::string session = opened->get_header_value("Mcp-Session-Id");
  httplib::Headers foreign = {{"Origin", "http://evil.example"}, {"Mcp-Session-Id", session}};
  EXPECT_EQ(client.Delete("/mcp", foreign)->status, 403);
  foreign.emplace("Accept", "text/event-stream");
  EXPECT_EQ(client.Get("/mcp", foreign)->status, 403);
  EXPECT_EQ(Ping(client, session)->status, 200) << "the refused DELETE left the session open";
}

// Opens sessions as users and holds their event streams open until the
// test ends their sessions.
class SessionOpener {
 public:
  explicit SessionOpener(testing::TestServer& server) : server_(server), client_(server.Client()) {}
  ~SessionOpener() {
    for (auto& [session, user] : streams_) client_.Delete("/mcp", WithUser({{"Mcp-Session-Id", session}}, user));
    for (std::thread& reader : readers_) reader.join();
  }

  // The new session's id, or the status that refused it.
  std::string Open(const std::string& user) {
    auto res = Initialize(client_, "2025-06-18", WithUser({}, user));
    return res->status == 200 ? res->get_header_value("Mcp-Session-Id") : std::to_string(res->status);
  }
  int Ping(const std::string& session, const std::string& user) {
    httplib::Headers headers = WithUser(kAccept, user);
    headers.emplace("Mcp-Session-Id", session);
    return client_.Post("/mcp", headers, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "application/json")->status;
  }
  // Opens the session's stream and returns once its head has arrived.
  void Stream(const std::string& session, const std::string& user) {
    streams_.emplace_back(session, user);
    auto opened = std::make_shared<std::promise<void>>();
    std::future<void> head = opened->get_future();
    httplib::Headers headers = WithUser({{"Accept", "text/event-stream"}, {"Mcp-Session-Id", session}}, user);
    readers_.emplace_back([this, headers, opened] {
      httplib::Client stream_client = server_.Client();
      stream_client.set_read_timeout(std::chrono::seconds(20));
      stream_client.Get(
          "/mcp", headers,
          [opened](const httplib::Response&) {
            opened->set_value();
            return true;
          },
          [](const char*, size_t) { return true; });
      try {
        opened->set_value();  // a stream refused or never opened
      } catch (const std::future_error&) {
      }
    });
    head.wait();
  }

 private:
  static httplib::Headers WithUser(httplib::Headers headers, const std::string& user) {
    if (!user.empty()) headers.emplace("X-Wq-User-Id", user);
    return headers;
  }

  testing::TestServer& server_;
  httplib::Client client_;
  std::vector<std::pair<std::string, std::string>> streams_;
  std::vector<std::thread> readers_;
};

// A full table makes room by ending a session without a stream; among
// owners who hold as many, the least recently used one goes. One whose
// sessions all hold streams refuses.
TEST(McpSessionLimitTest, AFullTableEndsTheOldestSessionWithoutStreamOfAnyone) {
  testing::TestServer server(TransportOptions{.max_sessions = 3, .session_floor = {}});
  SessionOpener sessions(server);
  const std::string streaming = sessions.Open("u1");
  sessions.Stream(streaming, "u1");
  const std::string used = sessions.Open("u2");
  const std::string anonymous = sessions.Open("");
  ASSERT_EQ(sessions.Ping(used, "u2"), 200);

  const std::string third = sessions.Open("u3");
  EXPECT_EQ(third.size(), 32u) << third;
  EXPECT_EQ(sessions.Ping(anonymous, ""), 404) << "the least recently used session without stream made room";
  EXPECT_EQ(sessions.Ping(streaming, "u1"), 200);
  EXPECT_EQ(sessions.Ping(used, "u2"), 200);

  sessions.Stream(used, "u2");
  sessions.Stream(third, "u3");
  EXPECT_EQ(sessions.Open("u4"), "503") << "every session holds a stream";
  for (const auto& [session, user] : {std::pair{streaming, "u1"}, {used, "u2"}, {third, "u3"}}) {
    EXPECT_EQ(sessions.Ping(session, user), 200) << user;
  }
}

// A full table ends a session of the owner who holds the most, never one
// used within the floor: with none past it, initialize is refused.
TEST(McpSessionLimitTest, AFullTableEndsASessionOfTheLargestHolderPastTheFloor) {
  constexpr auto kFloor = std::chrono::seconds(2);
  testing::TestServer server(TransportOptions{.max_sessions = 4, .session_floor = kFloor});
  SessionOpener sessions(server);
  const std::string first = sessions.Open("u1");
  const std::string second = sessions.Open("u1");
  const std::string other = sessions.Open("u2");
  const std::string anonymous = sessions.Open("");
  std::this_thread::sleep_for(kFloor + std::chrono::milliseconds(200));
  ASSERT_EQ(sessions.Ping(other, "u2"), 200);
  ASSERT_EQ(sessions.Ping(anonymous, ""), 200);

  // u1 holds the most; its least recently used session goes, although u2's
  // and the anonymous one are older in use than u1's newer one would be.
  const std::string third = sessions.Open("u3");
  EXPECT_EQ(third.size(), 32u) << third;
  EXPECT_EQ(sessions.Ping(first, "u1"), 404);
  for (const auto& [session, user] : {std::pair{second, "u1"}, {other, "u2"}, {anonymous, ""}, {third, "u3"}}) {
    EXPECT_EQ(sessions.Ping(session, user), 200) << user;
  }
  // Every session was used just now.
  EXPECT_EQ(sessions.Open("u4"), "503");
  EXPECT_EQ(sessions.Open(""), "503");
  for (const auto& [session, user] : {std::pair{second, "u1"}, {other, "u2"}, {anonymous, ""}, {third, "u3"}}) {
    EXPECT_EQ(sessions.Ping(session, user), 200) << user << " kept its session";
  }
  std::this_thread::sleep_for(kFloor + std::chrono::milliseconds(200));
  EXPECT_EQ(sessions.Open("u4").size(), 32u) << "sessions past the floor make room again";
}

// Streams of sessions without identity have a share of their own, so that
// their bucket keeps sessions it can end for a newcomer.
TEST(McpSessionLimitTest, AnonymousStreamsHaveAShareOfTheirOwn) {
  testing::TestServer server(TransportOptions{.max_anonymous_sessions = 2, .max_anonymous_streams = 1});
  SessionOpener sessions(server);
  const std::string streaming = sessions.Open("");
  const std::string refused = sessions.Open("");
  sessions.Stream(streaming, "");
  httplib::Client client = server.Client();
  auto second = client.Get("/mcp", {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", refused}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 429) << second->body;

  const std::string newcomer = sessions.Open("");
  EXPECT_EQ(newcomer.size(), 32u) << newcomer;
  EXPECT_EQ(sessions.Ping(refused, ""), 404) << "the session without stream made room";
  EXPECT_EQ(sessions.Ping(streaming, ""), 200);
  // A user's streams count in that user's share, not in this one.
  const std::string mine = sessions.Open("u1");
  sessions.Stream(mine, "u1");
  EXPECT_EQ(sessions.Open("u1").size(), 32u);
  EXPECT_EQ(sessions.Ping(mine, "u1"), 200);
}

TEST(McpSessionLimitTest, IdleSessionEndsWithItsStreamAndMakesRoom) {
  testing::TestServer server(TransportOptions{.session_idle = std::chrono::milliseconds(300), .max_sessions = 1});
  httplib::Client client = server.Client();
  auto opened = Initialize(client);
  ASSERT_EQ(opened->status, 200);
  std::string session = opened->get_header_value("Mcp-Session-Id");

  // The stream stays open until the session expires, without any request.
  std::promise<int> status;
  std::thread reader([&] {
    httplib::Client stream_client = server.Client();
    stream_client.set_read_timeout(std::chrono::seconds(20));
    auto res = stream_client.Get("/mcp", {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", session}},
                                 [](const char*, size_t) { return true; });
    status.set_value(res ? res->status : -1);
  });
  auto ended = status.get_future();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stream outlived its session";
  reader.join();
  EXPECT_EQ(ended.get(), 200);

  auto after = Ping(client, session);
  EXPECT_EQ(after->status, 404);
  EXPECT_EQ(Initialize(client)->status, 200) << "the expired session no longer counts against the cap";
}

// A full bucket makes room by ending its least recently used session
// without a stream; one whose sessions all hold streams refuses, and no
// bucket touches another's sessions.
TEST(McpSessionLimitTest, AFullBucketEndsItsOldestSessionWithoutStream) {
  testing::TestServer server(TransportOptions{.max_sessions_per_user = 2, .max_anonymous_sessions = 1});
  SessionOpener sessions(server);
  const std::string streaming = sessions.Open("u1");
  const std::string idle = sessions.Open("u1");
  const std::string anonymous = sessions.Open("");
  sessions.Stream(streaming, "u1");

  const std::string third = sessions.Open("u1");
  EXPECT_EQ(sessions.Ping(idle, "u1"), 404) << "the session without stream made room";
  EXPECT_EQ(sessions.Ping(streaming, "u1"), 200);
  sessions.Stream(third, "u1");
  EXPECT_EQ(sessions.Open("u1"), "503") << "every session of u1 holds a stream";
  EXPECT_EQ(sessions.Ping(anonymous, ""), 200) << "u1's bucket never takes another's session";
  EXPECT_NE(sessions.Open("u2"), "503");
}

// A batch is bounded in its messages and in its answer: past either, the
// client gets JSON-RPC errors instead of answers it cannot hold.
TEST(McpBatchLimitTest, BatchesAreBoundedInMessagesAndAnswerBytes) {
  testing::TestServer server;
  httplib::Client client = server.Client();
  auto opened = Initialize(client, "2024-11-05");
  ASSERT_EQ(opened->status, 200);
  httplib::Headers headers = kAccept;
  headers.emplace("Mcp-Session-Id", opened->get_header_value("Mcp-Session-Id"));
  headers.emplace("X-Wq-User-Id", "u1");
  auto ping = [](int id) { return util::Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}}; };
  // About 430 KB of answer each: notes and their copy as text.
  auto big_call = [](int id) {
    return util::Json{
        {"jsonrpc", "2.0"},
        {"id", id},
        {"method", "tools/call"},
        {"params", {{"name", "who_am_i"}, {"arguments", {{"note", std::string(1000, 'n')}, {"times", 200}}}}}};
  };
  struct Case {
    std::string name;
    util::Json batch;
    int status;
    // For 200, what each answer holds in order: "result", "too large" or
    // "not run"; else the error's text in part.
    std::vector<std::string> answers;
  };
  util::Json pings = util::Json::array(), too_many = util::Json::array();
  for (int i = 0; i < 32; ++i) pings.push_back(ping(i));
  too_many = pings;
  too_many.push_back(ping(32));
  const Case cases[] = {
      {"32 messages", pings, 200, std::vector<std::string>(32, "result")},
      {"33 messages", too_many, 400, {"a batch holds at most 32 messages"}},
      {"answers past the bound",
       {big_call(1), big_call(2), big_call(3), ping(4)},
       200,
       {"result", "result", "too large", "not run"}},
  };
  for (const Case& c : cases) {
    auto res = client.Post("/mcp", headers, util::DumpJson(c.batch), "application/json");
    ASSERT_TRUE(res) << c.name;
    ASSERT_EQ(res->status, c.status) << c.name << ": " << res->body.substr(0, 200);
    EXPECT_LE(res->body.size(), size_t{1} << 20) << c.name;
    util::Json answer = util::Json::parse(res->body);
    if (c.status != 200) {
      EXPECT_EQ(answer["error"]["code"], jsonrpc::kInvalidRequest) << c.name;
      EXPECT_NE(answer["error"]["message"].get<std::string>().find(c.answers[0]), std::string::npos) << answer.dump();
      continue;
    }
    ASSERT_EQ(answer.size(), c.answers.size()) << c.name;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      EXPECT_EQ(answer[i]["id"], c.batch[i]["id"]) << c.name << " " << i;
      if (c.answers[i] == "result") {
        EXPECT_TRUE(answer[i].contains("result")) << c.name << " " << i;
        continue;
      }
      ASSERT_TRUE(answer[i].contains("error")) << c.name << " " << i << ": " << answer[i].dump().substr(0, 300);
      std::string message = answer[i]["error"].value("message", "");
      EXPECT_NE(message.find(c.answers[i] == "too large" ? "send this request alone" : "not run"), std::string::npos)
          << c.name << " " << i << ": " << message;
    }
  }
}

TEST(McpProtocolVersionTest, VersionsDefaultAndBatching) {
  EXPECT_EQ(SupportedProtocolVersions(),
            (std::vector<std::string>{"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}));
  testing::TestServer server;
  httplib::Client client = server.Client();
  struct Case {
    std::string asked;
    std::string answered;
    bool batches;
  };
  for (const Case& c : std::vector<Case>{
           {"2025-11-25", "2025-11-25", false},
           {"2025-06-18", "2025-06-18", false},
           {"2025-03-26", "2025-03-26", true},
           {"2024-11-05", "2024-11-05", true},
           // A version the server does not speak gets its newest one.
           {"2026-01-01", "2025-11-25", false},
           {"", "2025-11-25", false},
       }) {
    auto opened = Initialize(client, c.asked);
    ASSERT_EQ(opened->status, 200) << c.asked;
    EXPECT_EQ(util::Json::parse(opened->body)["result"]["protocolVersion"], c.answered) << c.asked;
    httplib::Headers headers = kAccept;
    headers.emplace("Mcp-Session-Id", opened->get_header_value("Mcp-Session-Id"));
    auto batch = client.Post("/mcp", headers,
                             R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])",
                             "application/json");
    if (c.batches) {
      EXPECT_EQ(batch->status, 200) << c.asked;
      EXPECT_EQ(util::Json::parse(batch->body).size(), 2u) << c.asked;
    } else {
      EXPECT_EQ(batch->status, 400) << c.asked;
      EXPECT_EQ(util::Json::parse(batch->body)["error"]["code"], jsonrpc::kInvalidRequest) << c.asked;
    }
    headers.emplace("MCP-Protocol-Version", "1999-01-01");
    EXPECT_EQ(client.Post("/mcp", headers, R"({"jsonrpc":"2.0","id":3,"method":"ping"})", "application/json")->status,
              400)
        << "an unknown version header";
  }
}

}  // namespace transport_safety_test_cc
}  // namespace
}  // namespace mcpserver
