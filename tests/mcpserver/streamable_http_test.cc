/*
 * Drives the MCP endpoint over real HTTP and checks statuses, headers and JSON-RPC answers. The
 * fixture starts a server and opens one session, whose id Post adds to later requests; PostJSON
 * and Call build on Post for answers that must come with status 200. The tests cover the life of a
 * session, the refusals of the transport, tool calls with their two kinds of failure, batches and
 * the event stream. Sessions carry no user: the caller's identity comes with the headers of the
 * single request.
 */
#include "mcpserver/streamable_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "mcpserver/test_server.h"

namespace mcpserver {
namespace {
namespace streamable_http_test_cc {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A POST may be answered as plain JSON or as an event stream, so a client offers to take both.
const httplib::Headers kJSONHeaders = {{"Accept", "application/json, text/event-stream"}};

util::Json Request(int id, const std::string& method, util::Json params = util::Json::object()) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Has no "id", which in JSON-RPC means that no answer is expected.
util::Json Notification(const std::string& method) { return {{"jsonrpc", "2.0"}, {"method", method}}; }

util::Json Initialize(const std::string& version) {
  return Request(0, "initialize",
                 {{"protocolVersion", version},
                  {"capabilities", util::Json::object()},
                  {"clientInfo", {{"name", "test"}, {"version", "1"}}}});
}

// A client of the test server speaking raw HTTP, with one open session.
class McpSessionTest : public ::testing::Test {
 protected:
  // Opens the session without a session header, because an initialize that names one is refused
  // with 400. The id comes back in a response header, not in the body.
  void SetUp() override {
    auto res = Post(Initialize("2025-06-18"), {}, false);
    ASSERT_EQ(res->status, 200);
    session_ = res->get_header_value("Mcp-Session-Id");
    ASSERT_FALSE(session_.empty());
  }

  // Headers are a multimap, so a header passed by the caller is added beside the default Accept
  // and does not replace it. With with_session false, a test can send no session or one of its own
  // in `headers`.
  httplib::Result Post(const util::Json& body, httplib::Headers headers = {}, bool with_session = true,
                       const std::string& path = "/mcp") {
    headers.insert(kJSONHeaders.begin(), kJSONHeaders.end());
    if (with_session) headers.emplace("Mcp-Session-Id", session_);
    return client_.Post(path, headers, util::DumpJson(body), "application/json");
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one. JSON-RPC errors pass here too, since they also come with status
  // 200.
  util::Json PostJSON(const util::Json& body, httplib::Headers headers = {}) {
    auto res = Post(body, std::move(headers));
    EXPECT_EQ(res->status, 200) << res->body;
    return util::Json::parse(res->body);
  }

  // The result of a tools/call.
  util::Json Call(const std::string& tool, util::Json arguments, httplib::Headers headers = {}) {
    util::Json answer =
        PostJSON(Request(7, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}}), std::move(headers));
    // A protocol error has no "result"; it is recorded as a failure and the caller gets a null
    // value instead of an exception.
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    return answer.value("result", util::Json());
  }

  // Must stay before client_, which is initialised from it; in the reverse order of destruction
  // the client also goes first.
  testing::TestServer server_;
  httplib::Client client_ = server_.Client();
  std::string session_;
};

TEST_F(McpSessionTest, InitializeNegotiatesTheVersionAndOpensSessions) {
  struct Case {
    std::string asked;
    std::string answered;
  };
  // A version the server knows is echoed. An unknown one, such as 1999-01-01, is answered with
  // 2025-11-25 rather than an error, which leaves it to the client whether to go on.
  for (const Case& c : std::vector<Case>{{"2025-06-18", "2025-06-18"},
                                         {"2024-11-05", "2024-11-05"},
                                         {"2025-11-25", "2025-11-25"},
                                         {"1999-01-01", "2025-11-25"}}) {
    auto res = Post(Initialize(c.asked), {}, false);
    ASSERT_EQ(res->status, 200);
    util::Json result = util::Json::parse(res->body)["result"];
    EXPECT_EQ(result["protocolVersion"], c.answered) << c.asked;
    EXPECT_EQ(result["serverInfo"], util::Json({{"name", "zeq-movie-mcp"}, {"version", "0.0.1"}}));
    EXPECT_TRUE(result["capabilities"].contains("tools"));
    std::string session = res->get_header_value("Mcp-Session-Id");
    EXPECT_THAT(session, MatchesRegex("[0-9a-f]{32}"));
    // A further initialize opens a session of its own and does not hand out the one from SetUp
    // again.
    EXPECT_NE(session, session_);
  }
}

TEST_F(McpSessionTest, RequestsNeedAKnownSession) {
  httplib::Headers sse = {{"Accept", "text/event-stream"}};
  // A missing session id is a malformed request, 400, while an id the server does not know is 404.
  EXPECT_EQ(Post(Request(1, "tools/list"), {}, false)->status, 400);
  EXPECT_EQ(Post(Request(1, "tools/list"), {{"Mcp-Session-Id", "nope"}}, false)->status, 404);
  EXPECT_EQ(Post(Initialize("2025-06-18"))->status, 400) << "initialize must not name a session";
  EXPECT_EQ(client_.Get("/mcp", {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", "nope"}})->status, 404);
  EXPECT_EQ(client_.Delete("/mcp")->status, 400);

  // Ends the fixture's session, so the same id that worked until now must be answered like an
  // unknown one.
  EXPECT_EQ(client_.Delete("/mcp", {{"Mcp-Session-Id", session_}})->status, 204);
  auto after = Post(Request(1, "tools/list"));
  EXPECT_EQ(after->status, 404);
  EXPECT_THAT(after->body, HasSubstr("session not found"));
}

TEST_F(McpSessionTest, TransportRefusesWrongMediaTypesVersionsAndMethods) {
  // The session is valid in these requests, so the refusal can only come from the media type: 415
  // for the body sent, 406 for the answer asked for.
  auto wrong_type = client_.Post("/mcp", {{"Mcp-Session-Id", session_}}, "{}", "text/plain");
  EXPECT_EQ(wrong_type->status, 415);
  httplib::Headers html = {{"Accept", "text/html"}, {"Mcp-Session-Id", session_}};
  EXPECT_EQ(client_.Post("/mcp", html, util::DumpJson(Request(1, "ping")), "application/json")->status, 406);
  EXPECT_EQ(client_.Get("/mcp", html)->status, 406);
  // The version header is checked on later requests as well, not just during initialize.
  EXPECT_EQ(Post(Request(1, "ping"), {{"MCP-Protocol-Version", "1999-01-01"}})->status, 400);
  EXPECT_EQ(Post(Request(1, "ping"), {{"MCP-Protocol-Version", "2025-06-18"}})->status, 200);
  EXPECT_EQ(Post(Request(1, "ping"), {{"Host", "media.example:6678"}})->status, 200) << "no DNS-rebinding check";
  auto put = client_.Put("/mcp", "{}", "application/json");
  EXPECT_EQ(put->status, 405);
  EXPECT_EQ(put->get_header_value("Allow"), "GET, POST, DELETE");
}

TEST_F(McpSessionTest, EveryPathBelowTheGroupReachesTheEndpoint) {
  for (const std::string path : {"/mcp/", "/mcp/x", "/mcp/x/y"}) {
    auto res = Post(Request(1, "ping"), {}, true, path);
    ASSERT_EQ(res->status, 200) << path;
    EXPECT_EQ(util::Json::parse(res->body)["result"], util::Json::object());
    // The unknown session is deliberate: its error text shows that the endpoint itself answered.
    // The status alone would not, since a path without a route usually gives 404 too.
    auto get = client_.Get(path, {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", "nope"}});
    EXPECT_THAT(get->body, HasSubstr("session not found")) << path;
    EXPECT_EQ(client_.Put(path, "{}", "application/json")->status, 405) << path;
  }
  EXPECT_EQ(client_.Delete("/mcp/x", {{"Mcp-Session-Id", session_}})->status, 204);
}

TEST_F(McpSessionTest, ToolListNeedsNoUserAndCarriesDerivedSchemas) {
  // Sent without a user header, which a call of who_am_i would need. The tools come back in the
  // order in which the test server adds them.
  util::Json tools = PostJSON(Request(1, "tools/list"))["result"]["tools"];
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0]["name"], "who_am_i");
  EXPECT_EQ(tools[0]["description"], "Tells who the caller is.");
  EXPECT_EQ(tools[1]["name"], "always_fails");
  EXPECT_EQ(tools[2]["name"], "bad_output");
  EXPECT_EQ(tools[0]["inputSchema"], util::Json::parse(R"({
    "type": "object",
    "properties": {
      "note": {"type": "string", "description": "a note to echo"},
      "times": {"type": "integer", "minimum": 0, "description": "how often to repeat it"}
    },
    "required": ["note", "times"],
    "additionalProperties": false})"));
  // Without any fields the schema has no "required" key at all, rather than an empty list.
  EXPECT_EQ(tools[1]["inputSchema"], util::Json::parse(R"({"type": "object", "properties": {},
                                                           "additionalProperties": false})"));
  // The declared output type sits under "data" of an envelope that adds the ref id. deviceId is
  // not required, because its description lets an empty value be left out.
  EXPECT_EQ(tools[0]["outputSchema"], util::Json::parse(R"({
    "type": "object",
    "properties": {
      "ref_id": {"type": "string", "description": "工具结果引用ID"},
      "data": {
        "type": "object",
        "properties": {
          "userId": {"type": "string"},
          "deviceId": {"type": "string"},
          "notes": {"type": ["null", "array"], "items": {"type": "string"}}
        },
        "required": ["userId", "notes"],
        "additionalProperties": false,
        "description": "工具原始结果"
      }
    },
    "required": ["ref_id", "data"],
    "additionalProperties": false})"));
}

TEST_F(McpSessionTest, ToolCallsActForTheUserOfTheirOwnRequest) {
  util::Json note = {{"note", "hi"}, {"times", 2}};
  // Both calls share one session but name different users, so an identity remembered with the
  // session would show up in the second answer.
  util::Json first = Call("who_am_i", note, {{"X-Wq-User-Id", "  alice \t"}});
  util::Json second = Call("who_am_i", note, {{"X-Wq-User-Id", "bob"}, {"X-Wq-Device-Id", " tv "}});

  EXPECT_FALSE(first.value("isError", false));
  util::Json data = first["structuredContent"]["data"];
  // "hi" appears twice because times is 2, and deviceId is absent because the first call sent no
  // device.
  EXPECT_EQ(data, util::Json({{"userId", "alice"}, {"notes", {"hi", "hi"}}}));
  ASSERT_EQ(first["content"].size(), 1u);
  EXPECT_EQ(first["content"][0]["type"], "text");
  // The text content repeats the structured result as JSON, so that a client reading only text
  // gets the same data.
  EXPECT_EQ(util::Json::parse(first["content"][0]["text"].get<std::string>()), first["structuredContent"]);
  EXPECT_EQ(second["structuredContent"]["data"]["userId"], "bob");
  EXPECT_EQ(second["structuredContent"]["data"]["deviceId"], "tv");

  std::string a = first["structuredContent"]["ref_id"], b = second["structuredContent"]["ref_id"];
  EXPECT_THAT(a, MatchesRegex("ref_[a-z0-9]{8}"));
  EXPECT_THAT(b, MatchesRegex("ref_[a-z0-9]{8}"));
  EXPECT_NE(a, b);
}

TEST_F(McpSessionTest, ConcurrentCallsOfOneSessionKeepTheirOwnUsers) {
  std::vector<std::thread> callers;
  std::vector<std::vector<std::string>> seen(4);
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, since the loop changes t while the threads run. A
    // thread appends only to its own element of `seen`, and the outer vector keeps its size, so no
    // lock is needed.
    callers.emplace_back([&, t] {
      httplib::Client client = server_.Client();
      httplib::Headers headers = kJSONHeaders;
      headers.emplace("Mcp-Session-Id", session_);
      headers.emplace("X-Wq-User-Id", "user" + std::to_string(t));
      util::Json call = Request(t, "tools/call", {{"name", "who_am_i"}, {"arguments", {{"note", "n"}, {"times", 1}}}});
      for (int i = 0; i < 10; ++i) {
        auto res = client.Post("/mcp", headers, util::DumpJson(call), "application/json");
        // A failed request is recorded as text, so it shows up as a mismatch below instead of a
        // null result being dereferenced in the thread.
        seen[t].push_back(res ? util::Json::parse(res->body)["result"]["structuredContent"]["data"]["userId"]
                              : util::Json("no answer"));
      }
    });
  }
  // The lists may be read only after the join.
  for (std::thread& caller : callers) caller.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(seen[t], std::vector<std::string>(10, "user" + std::to_string(t)));
}

TEST_F(McpSessionTest, FailedCallsAreErrorResultsWithoutEnvelope) {
  struct Case {
    std::string tool;
    util::Json arguments;
    httplib::Headers headers;
    std::string error;
  };
  const httplib::Headers alice = {{"X-Wq-User-Id", "alice"}};
  const util::Json note = {{"note", "hi"}, {"times", 1}};
  // Null arguments count as an empty object and get as far as the business function, whereas an
  // array is refused. The identity cases use valid arguments, so that the schema check cannot be
  // what fails.
  const std::vector<Case> cases = {
      {"who_am_i", note, {}, "not auth: missing X-Wq-User-Id"},
      {"who_am_i", note, {{"X-Wq-User-Id", " \t "}}, "not auth: missing X-Wq-User-Id"},
      {"who_am_i", note, {{"X-Wq-User-Id", "../bob"}}, "not auth: invalid X-Wq-User-Id"},
      {"always_fails", util::Json::object(), alice, "the tool failed"},
      {"always_fails", nullptr, alice, "the tool failed"},
      // Refused by the input schema before the business function runs.
      {"always_fails", {{"x", 1}}, alice, "invalid arguments: value: unexpected property \"x\""},
      {"who_am_i", {{"note", "hi"}}, alice, "invalid arguments: value: missing required property \"times\""},
      {"who_am_i", {{"note", 5}, {"times", 1}}, alice, "invalid arguments: \"note\": want string, got number"},
      {"who_am_i", {{"note", "hi"}, {"times", -1}}, alice, "invalid arguments: \"times\": -1 is below the minimum 0"},
      {"who_am_i", {{"note", "hi"}, {"times", 1.5}}, alice, "invalid arguments: \"times\": want integer, got number"},
      {"who_am_i", util::Json::array(), alice, "invalid arguments: value: want object, got array"},
  };
  for (const Case& c : cases) {
    util::Json result = Call(c.tool, c.arguments, c.headers);
    // The whole result is compared, which also shows that a failure carries neither
    // structuredContent nor a ref id.
    EXPECT_EQ(result, util::Json({{"content", {{{"type", "text"}, {"text", c.error}}}}, {"isError", true}}))
        << c.tool << " " << c.arguments.dump();
  }
}

TEST_F(McpSessionTest, ProtocolErrorsAndPing) {
  struct Case {
    util::Json message;
    int code;
  };
  // Here the answer is a JSON-RPC error instead of a result with isError. An unknown tool and a
  // missing name are both invalid params; bad_output returns {"x": 1}, which lacks ref_id and
  // data, so the fault is the server's and the code is the internal error.
  const std::vector<Case> cases = {
      {Request(1, "tools/call", {{"name", "no_such_tool"}}), jsonrpc::kInvalidParams},
      {Request(1, "tools/call", {{"arguments", util::Json::object()}}), jsonrpc::kInvalidParams},
      {Request(1, "resources/list"), jsonrpc::kMethodNotFound},
      {Request(1, "tools/call", {{"name", "bad_output"}}), jsonrpc::kInternalError},
      {{{"jsonrpc", "1.0"}, {"id", 1}, {"method", "ping"}}, jsonrpc::kInvalidRequest},
      {{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}, {"params", 3}}, jsonrpc::kInvalidRequest},
  };
  for (const Case& c : cases) {
    util::Json answer = PostJSON(c.message, {{"X-Wq-User-Id", "alice"}});
    EXPECT_EQ(answer["id"], 1) << c.message.dump();
    EXPECT_EQ(answer["error"]["code"], c.code) << c.message.dump();
    EXPECT_FALSE(answer.contains("result"));
  }
  EXPECT_EQ(PostJSON(Request(3, "ping")),
            util::Json({{"jsonrpc", "2.0"}, {"id", 3}, {"result", util::Json::object()}}));

  // A body that cannot be parsed has no request id to answer to, and unlike the errors above it
  // also changes the HTTP status.
  auto garbled = client_.Post("/mcp", {{"Mcp-Session-Id", session_}}, "{not json", "application/json");
  EXPECT_EQ(garbled->status, 400);
  EXPECT_EQ(util::Json::parse(garbled->body)["error"]["code"], jsonrpc::kParseError);
}

TEST_F(McpSessionTest, BatchesAnswerTheirRequestsAndNotificationsGetAccepted) {
  // Batches belong to the versions before 2025-06-18.
  auto older = Post(Initialize("2025-03-26"), {}, false);
  ASSERT_EQ(older->status, 200);
  // Replaces the fixture's session, because whether a batch is taken depends on the version its
  // session agreed on; the one from SetUp uses 2025-06-18.
  session_ = older->get_header_value("Mcp-Session-Id");
  util::Json batch = {Request(1, "ping"), Notification("notifications/initialized"), Request(2, "tools/list"),
                      util::Json("junk")};
  util::Json answers = PostJSON(batch);
  // Four messages give three answers: the notification gets none, while the string "junk" gets an
  // error in its place.
  ASSERT_EQ(answers.size(), 3u) << answers.dump();
  EXPECT_EQ(answers[0]["id"], 1);
  EXPECT_EQ(answers[1]["id"], 2);
  EXPECT_EQ(answers[1]["result"]["tools"].size(), 3u);
  EXPECT_EQ(answers[2]["error"]["code"], jsonrpc::kInvalidRequest);

  // Neither a lone notification nor a batch of a notification and a response contains a request,
  // so there is nothing to answer and the body stays empty.
  for (const util::Json& quiet :
       {Notification("notifications/initialized"),
        util::Json{Notification("notifications/cancelled"), {{"jsonrpc", "2.0"}, {"id", 4}, {"result", {}}}}}) {
    auto res = Post(quiet);
    EXPECT_EQ(res->status, 202) << quiet.dump();
    EXPECT_TRUE(res->body.empty());
  }
  EXPECT_EQ(Post(util::Json::array())->status, 400);
  // Sent without a session id, so this cannot be the refusal of an initialize that names a
  // session.
  EXPECT_EQ(Post(util::Json{Initialize("2025-06-18")}, {}, false)->status, 400) << "initialize in a batch";
}

TEST_F(McpSessionTest, EventStreamIsOnePerSessionAndEndsWithTheSession) {
  httplib::Headers sse = {{"Accept", "text/event-stream"}, {"Mcp-Session-Id", session_}};
  std::promise<httplib::Response> opened;
  // Get blocks for as long as the stream is open, so it needs a thread and a client of its own.
  // The promise passes the response headers out as soon as they arrive.
  std::thread reader([&] {
    httplib::Client stream_client = server_.Client();
    stream_client.Get(
        "/mcp", sse,
        [&](const httplib::Response& res) {
          opened.set_value(res);
          return true;
        },
        [](const char*, size_t) { return true; });
  });
  // Waiting for the headers makes sure that the first stream is open; otherwise the GET below
  // could come first and be given the stream instead of 409.
  httplib::Response res = opened.get_future().get();
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.get_header_value("Content-Type"), "text/event-stream");

  EXPECT_EQ(client_.Get("/mcp", sse)->status, 409);
  // Must come before the join, since ending the session is what ends the stream.
  EXPECT_EQ(client_.Delete("/mcp", {{"Mcp-Session-Id", session_}})->status, 204);
  reader.join();  // returns only once the server has ended the stream
}

}  // namespace streamable_http_test_cc
}  // namespace
}  // namespace mcpserver
