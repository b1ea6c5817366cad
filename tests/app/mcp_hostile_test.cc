#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/mcp_requests.h"
#include "app/media_api_fixture.h"
#include "support/proc_status.h"

// Hostile MCP requests against the real binary: forged identity headers,
// bodies that are not one whole JSON value and batches past their bounds.
// Each is refused before any tool runs, so a manual match that would turn a
// plain video into a film leaves it as it was.
namespace app {
namespace {
namespace mcp_hostile_test_cc {

using media::domain::kMediaItemTypeVideo;
using util::Json;

class McpHostileE2E : public testing::MediaAPITest {
 protected:
  // A session of its own and a plain video of this test's user that a
  // manual match would change.
  void SetUp() override {
    MediaAPITest::SetUp();
    auto init = Post(testing::kMcpInitialize, {});
    ASSERT_TRUE(init && init->status == 200) << (init ? init->body : "no answer");
    session_ = init->get_header_value("Mcp-Session-Id");
    PlaceVideo("/In/clip.mp4");
    video_ = Add(Item(kMediaItemTypeVideo, "clip", "/In/clip.mp4"));
  }

  httplib::Result Post(const std::string& body, httplib::Headers headers) const {
    headers.emplace("Accept", "application/json, text/event-stream");
    if (!session_.empty()) headers.emplace("Mcp-Session-Id", session_);
    return service_->Client().Post("/mcp", headers, body, "application/json");
  }
  static std::string ToolCall(const std::string& name, const Json& arguments) {
    return Json{
        {"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}}
        .dump();
  }
  std::string MatchCall() const {
    return ToolCall("movie_manual_scrape_movie", {{"mediaId", video_.ID}, {"movieTmdbId", "550"}});
  }
  std::string ItemType() const { return Body(Get("/media/" + std::to_string(video_.ID))).value("itemType", ""); }

  std::string session_;
  media::domain::MediaItem video_;
};

TEST_F(McpHostileE2E, IdentityFollowsTheFrameRules) {
  const std::string me = user_;
  struct Case {
    httplib::Headers headers;
    int status;
    std::string error;  // the tool's error text, or a part of the HTTP refusal
  };
  const std::vector<Case> cases = {
      // A proxy appends its own header behind the client's.
      {{{"X-Wq-User-Id", me}, {"X-Wq-User-Id", "proxy-user"}}, 401, "repeated user id header"},
      {{{"X-Wq-User-Id", "proxy-user"}, {"X-Wq-User-Id", me}}, 401, "repeated user id header"},
      {{{"X-Wq-User-Id", me}, {"X-Wq-Device-Id", "d1"}, {"X-Wq-Device-Id", "d2"}}, 401, "repeated device id header"},
      {{{"X-Wq-User-Id", "4%32"}}, 200, "not auth: invalid X-Wq-User-Id"},
      {{{"X-Wq-User-Id", me + "%00"}}, 200, "not auth: invalid X-Wq-User-Id"},
      {{{"X-Wq-User-Id", me}, {"X-Wq-Device-Id", "d%31"}}, 200, "not auth: invalid X-Wq-Device-Id"},
  };
  for (const Case& c : cases) {
    std::string where = "";
    for (const auto& [k, v] : c.headers) where += k + ": " + v + "; ";
    auto res = Post(MatchCall(), c.headers);
    ASSERT_TRUE(res) << where;
    EXPECT_EQ(res->status, c.status) << where << res->body;
    if (c.status == 200) {
      Json answer = Body(res);
      EXPECT_EQ(answer["result"]["isError"], true) << where << res->body;
      EXPECT_EQ(answer["result"]["content"][0]["text"], c.error) << where << res->body;
    } else {
      EXPECT_NE(res->body.find(c.error), std::string::npos) << where << res->body;
    }
    EXPECT_EQ(ItemType(), "Video") << where;
  }
  // The same call with one clean header of each kind does match.
  auto matched = Post(MatchCall(), {{"X-Wq-User-Id", me}, {"X-Wq-Device-Id", "d1"}});
  ASSERT_TRUE(matched);
  EXPECT_FALSE(Body(matched)["result"].value("isError", false)) << matched->body;
  EXPECT_EQ(ItemType(), "Movie");
}

TEST_F(McpHostileE2E, BodyIsOneWholeJsonValue) {
  const std::string call = MatchCall();
  struct Case {
    std::string name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"NUL then garbage after the value", call + std::string("\0garbage", 8)},
      {"NUL alone after the value", call + std::string(1, '\0')},
      {"white space then NUL", call + std::string(" \n\0", 3)},
      {"NUL inside a string",
       R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"movie_manual_scrape_movie)" +
           std::string(1, '\0') + R"(","arguments":{}}})"},
      {"text after the value", call + " garbage"},
      {"a second value", call + call},
  };
  for (const Case& c : cases) {
    auto res = Post(c.body, {{"X-Wq-User-Id", user_}, {"X-Wq-Device-Id", "d1"}});
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 400) << c.name << ": " << res->body;
    Json answer = Body(res);
    EXPECT_EQ(answer["error"]["code"], -32700) << c.name << ": " << res->body;
    EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with("parse error: ")) << res->body;
    EXPECT_TRUE(answer["id"].is_null()) << c.name;
    EXPECT_EQ(ItemType(), "Video") << c.name;
  }
  auto whole = Post(call + " \r\n\t", {{"X-Wq-User-Id", user_}, {"X-Wq-Device-Id", "d1"}});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200) << "white space after the value is fine: " << whole->body;
  EXPECT_EQ(ItemType(), "Movie");
}

// One anonymous POST on a session of a version with batches: a batch of
// thousands of tool lists is refused whole, one within the count answers
// within a bounded size, and the service keeps its memory.
TEST_F(McpHostileE2E, BatchesAreBoundedInMessagesAndAnswer) {
  auto init = service_->Client().Post(
      "/mcp", {{"Accept", "application/json"}},
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05",)"
      R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})",
      "application/json");
  ASSERT_TRUE(init && init->status == 200);
  const std::string older = init->get_header_value("Mcp-Session-Id");
  auto batch = [&](int lists, bool with_match) {
    Json messages = Json::array();
    for (int i = 0; i < lists; ++i) messages.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/list"}});
    if (with_match) messages.push_back(Json::parse(MatchCall()));
    return messages.dump();
  };
  struct Case {
    std::string name;
    std::string body;
    int status;
    size_t answers;  // 0 for a refusal of the whole batch
  };
  const Case cases[] = {
      {"1,000 tool lists and a match", batch(1000, true), 400, 0},
      // About 1 MB, within the body's bound.
      {"20,000 tool lists", batch(20000, false), 400, 0},
      {"32 tool lists", batch(32, false), 200, 32},
  };
  const long before = testsupport::ProcStatus(service_->pid(), "VmRSS");
  for (const Case& c : cases) {
    auto res = service_->Client().Post(
        "/mcp", {{"Accept", "application/json"}, {"Mcp-Session-Id", older}, {"X-Wq-User-Id", user_}}, c.body,
        "application/json");
    ASSERT_TRUE(res) << c.name << ": no answer";
    // Stops at the first batch answered whole, before a bigger one.
    ASSERT_EQ(res->status, c.status) << c.name << ": " << res->body.substr(0, 200);
    EXPECT_LE(res->body.size(), size_t{1} << 20) << c.name;
    Json answer = Body(res);
    if (c.answers == 0) {
      EXPECT_EQ(answer["error"]["code"], -32600) << c.name << ": " << res->body.substr(0, 200);
      EXPECT_TRUE(answer["id"].is_null()) << c.name;
    } else {
      ASSERT_EQ(answer.size(), c.answers) << c.name;
      // The first lists are answered; those past the bound are errors of
      // their own id.
      EXPECT_EQ(answer[0]["result"]["tools"].size(), 11u) << c.name;
      EXPECT_EQ(answer[31]["id"], 31) << c.name;
      EXPECT_EQ(answer[31]["error"]["code"], -32000) << c.name;
    }
    EXPECT_EQ(ItemType(), "Video") << c.name;
  }
  const long after = testsupport::ProcStatus(service_->pid(), "VmRSS");
  EXPECT_LT(after - before, 64 << 10) << "resident memory grew from " << before << " KiB to " << after << " KiB";
  auto ping = Post(R"({"jsonrpc":"2.0","id":2,"method":"ping"})", {});
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
}

// Ids past the catalogue's bigint, written exactly (an SDK in JavaScript
// would round them to doubles), name no row.
TEST_F(McpHostileE2E, IdsBeyondTheCatalogueAreUnknown) {
  auto LibraryList = [](uint64_t id) {
    return Json{{"offset", 0},      {"limit", 0},        {"source", "library"}, {"libraryId", id}, {"filter", ""},
                {"category", ""},   {"genre", ""},       {"language", ""},      {"region", ""},    {"year", 0},
                {"resolution", ""}, {"matchStatus", ""}, {"watchStatus", ""},   {"sort", ""}};
  };
  struct Case {
    std::string tool;
    std::function<Json(uint64_t)> arguments;
    std::string error;
  };
  const Case cases[] = {
      {"movie_get_media_detail",
       [](uint64_t id) {
         return Json{{"mediaId", id}};
       },
       "record not found"},
      {"movie_manual_scrape_movie",
       [](uint64_t id) {
         return Json{{"mediaId", id}, {"movieTmdbId", "550"}};
       },
       "record not found"},
      {"movie_manual_scrape_tv_season",
       [&](uint64_t id) {
         return Json{{"seriesTmdbId", "1399"},
                     {"seasonNumber", 1},
                     {"bindings", Json::array({{{"mediaId", video_.ID}, {"episodeNumber", 1}},
                                               {{"mediaId", id}, {"episodeNumber", 2}}})}};
       },
       "record not found"},
      {"movie_list_media", LibraryList, "library not found"},
      {"movie_get_media_facets", LibraryList, "library not found"},
      // Last: the user's library service, made on this first call, clears
      // catalogue rows outside the user's (here no) libraries.
      {"movie_get_library_items",
       [](uint64_t id) {
         return Json{{"libraryId", id}};
       },
       "library not found"},
  };
  for (const Case& c : cases) {
    for (uint64_t id : {uint64_t{1} << 63, std::numeric_limits<uint64_t>::max()}) {
      auto res = Post(ToolCall(c.tool, c.arguments(id)), {{"X-Wq-User-Id", user_}});
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200) << res->body;
      Json result = Body(res)["result"];
      EXPECT_EQ(result["isError"], true) << c.tool << " " << id << ": " << res->body;
      EXPECT_EQ(result["content"][0]["text"], c.error) << c.tool << " " << id;
    }
    if (c.tool != "movie_get_library_items") {
      EXPECT_EQ(ItemType(), "Video") << c.tool;
    }
  }
}

}  // namespace mcp_hostile_test_cc
}  // namespace
}  // namespace app
