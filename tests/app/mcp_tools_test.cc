/*
 * Runs the MCP tools through a real client: each test fills the catalogue, has a node driver
 * connect to the service's /mcp endpoint, and checks the JSON that comes back. The suite installs
 * the SDK client once, and the tests share that directory and the running service; rows are made
 * per test for its own user. Calls travel to the driver in a plan file and return as a list of
 * results in the same order, so a test can pair results with calls by index. Several tests then
 * read the same rows over the HTTP API, to show that a tool's answer and the stored state agree.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include "app/media_api_fixture.h"
#include "http/raw_client.h"
#include "mcpserver/sdk_client.h"
#include "support/temp_dir.h"
#include "support/tool.h"

// The MCP tools end to end: the real binary with PostgreSQL and the fake
// TMDB, a catalogue made through the operator, and the official SDK client.
namespace app {
namespace {
namespace mcp_tools_test_cc {

namespace fs = std::filesystem;
using media::domain::kMediaItemTypeEpisode;
using media::domain::kMediaItemTypeMovie;
using media::domain::kMediaItemTypeSeason;
using media::domain::kMediaItemTypeSeries;
using media::domain::kMediaItemTypeVideo;
using util::Json;

// Wraps the driver in three layers: Drive returns the driver's whole answer, Call its results, and
// Data the payload of one successful call. Tests of refusals use Call or Drive, since Data fails
// the test on an error result.
class McpToolsE2E : public testing::MediaAPITest {
 protected:
  // The base suite is set up first and torn down last, so the client directory exists only while
  // the base's shared state does.
  static void SetUpTestSuite() {
    MediaAPITest::SetUpTestSuite();
    client_dir_ =
        new fs::path(mcpserver::testing::InstallSdkClient(mcpserver::testing::McpTestDir() / "client", {"driver.mjs"}));
  }
  static void TearDownTestSuite() {
    delete client_dir_;
    MediaAPITest::TearDownTestSuite();
  }
  // GTEST_SKIP returns from here, so neither the base's per-test setup nor the test body runs
  // without a client.
  void SetUp() override {
    // A failed install is reported once, by SetUpTestSuite.
    if (client_dir_->empty()) GTEST_SKIP() << "the MCP SDK client is not installed";
    MediaAPITest::SetUp();
  }

  // Connects with the headers, lists the tools and makes the calls, each
  // {name, arguments}, with the other fields of `plan`; the driver's whole
  // answer.
  static Json Drive(const Json& headers, const Json& calls, Json plan = Json::object()) {
    // RunTool hands back the process's result, so it has finished by then; the directory object
    // has to live until that point because the driver reads the plan from it.
    testsupport::TempDir dir;
    std::string plan_file = dir.path() + "/plan.json";
    // Set after the caller's plan is taken in, so these two win over fields of the same name in
    // it.
    plan["headers"] = headers;
    plan["calls"] = calls;
    // The stream is a temporary, closed at the end of this statement. The plan is therefore
    // flushed to disk before node starts; a named stream would still be open then, perhaps with
    // text unwritten.
    std::ofstream(plan_file) << plan.dump();
    std::string url = "http://127.0.0.1:" + std::to_string(service_->port()) + "/mcp";
    auto node = testsupport::RunTool("node", {(*client_dir_ / "driver.mjs").string(), url, plan_file},
                                     {.timeout = std::chrono::minutes(2)});
    // ASSERT macros need a function returning void, so failures here are recorded and the run goes
    // on. Output that is not JSON gives the caller a null value.
    EXPECT_TRUE(node.ok()) << node.Summary() << "\n" << node.err;
    auto out = util::ParseJson(node.out);
    EXPECT_TRUE(out) << node.out << node.err;
    return out ? *out : Json();
  }
  // The blanks around the id are deliberate input: the calls made with these headers must still
  // reach this user's rows, so a service that took the blanks as part of the id would fail most
  // tests here.
  Json MyHeaders() const { return {{"X-Wq-User-Id", " " + user_ + " "}}; }
  // The results of the calls, made as this test's user.
  Json Call(const Json& calls) const { return Drive(MyHeaders(), calls)["results"]; }
  // Starts a whole node process and MCP connection for one call. Tests with many cases gather them
  // into one array and use the other overload instead.
  Json Call(const std::string& name, Json arguments) const {
    return Call(Json::array({{{"name", name}, {"arguments", std::move(arguments)}}}))[0];
  }
  // The tool's data, failing the test on an error result.
  Json Data(const std::string& name, Json arguments) const {
    // Both checks let the test go on. An error result has no structuredContent, so the data then
    // comes back null and the caller's own comparisons fail as well.
    Json result = Call(name, std::move(arguments));
    EXPECT_FALSE(result.value("isError", false)) << name << ": " << result.dump();
    EXPECT_TRUE(result.contains("structuredContent")) << name << ": " << result.dump();
    return result["structuredContent"]["data"];
  }

  // Holds all fourteen fields because the list tools refuse a call that lacks one, as
  // RefusalsAreErrorResults shows by erasing "limit". A limit of 0 asks for the default page of
  // 50.
  static Json ListArgs(Json overrides = Json::object()) {
    Json args = {{"offset", 0},      {"limit", 0},        {"source", ""},      {"libraryId", 0}, {"filter", ""},
                 {"category", ""},   {"genre", ""},       {"language", ""},    {"region", ""},   {"year", 0},
                 {"resolution", ""}, {"matchStatus", ""}, {"watchStatus", ""}, {"sort", ""}};
    // Replaces a field in place or adds a new one, so ListArgs({{"limit", 1}}) differs from the
    // defaults in the limit alone.
    for (auto& [k, v] : overrides.items()) args[k] = v;
    return args;
  }

  // A film, a plain video of a copy of it, a folder of two plain videos, a
  // series with a season and an episode, and a trashed video.
  struct Catalogue {
    // The rows as Add returned them, with their ids. The film's and the twin's later states are
    // not reflected here; tests read those back from the service.
    media::domain::MediaItem film, twin, series, episode, trashed;
    uint64_t folder = 0;
  };
  Catalogue MakeCatalogue() {
    Catalogue c;
    auto film = Item(kMediaItemTypeMovie, "Fight Club", "/Movies/Fight.Club.1999.mkv");
    film.TmdbID = "550";
    film.ProductionYear = 1999;
    film.Genres = {"剧情"};
    c.film = Add(film);
    // Named after the film but given no TMDB id, so it stays a row of its own.
    // RefusalsAreErrorResults aims bad matches at it and then checks that it is still a plain
    // video.
    c.twin = Add(Item(kMediaItemTypeVideo, "Fight.Club.1999", "/Movies/Fight.Club.1999.copy.mkv"));
    auto clips = Add({Item(kMediaItemTypeVideo, "a", "/Clips/a.mp4"), Item(kMediaItemTypeVideo, "b", "/Clips/b.mp4")});
    // No folder row is added by hand: it comes with the two files, and its id is known only as
    // their parent. Its detail later reads as a "Directory" with two previews.
    c.folder = clips[0].ParentID;
    auto series = Item(kMediaItemTypeSeries, "Show");
    series.TmdbID = "1399";
    auto season = Item(kMediaItemTypeSeason, "Season 1");
    season.TmdbID = "3624";
    // The family is tied together by TMDB ids, not row ids: the season names 1399, the series, as
    // parent and top, while the episode names 3624, the season, as parent and 1399 as top.
    // Changing one id means changing those that point to it.
    season.ParentTmdbID = "1399";
    season.TopTmdbID = "1399";
    season.SeasonNumber = 1;
    auto episode = Item(kMediaItemTypeEpisode, "Pilot", "/TV/Show/Show.S01E01.mp4");
    episode.TmdbID = "63056";
    episode.ParentTmdbID = "3624";
    episode.TopTmdbID = "1399";
    episode.SeasonNumber = 1;
    episode.EpisodeNumber = 1;
    // Added in one call, and read back by position: 0 is the series, 1 the season, 2 the episode.
    // Reordering the list breaks the two lines below.
    auto tv = Add({series, season, episode});
    c.series = tv[0];
    c.episode = tv[2];
    c.trashed = Add(Item(kMediaItemTypeVideo, "gone", "/Old/gone.mp4"));
    // Added first and trashed after, so that the tests hold the id and path of a row that did
    // exist and can check that lookups no longer find it.
    EXPECT_TRUE(op_->SoftDeleteMediaByIDs({c.trashed.ID}));
    return c;
  }

  static fs::path* client_dir_;
};
fs::path* McpToolsE2E::client_dir_ = nullptr;

TEST_F(McpToolsE2E, ToolListEqualsTheGoldenFileForAnyCaller) {
  Json golden = Json::parse(mcpserver::testing::ReadFile(mcpserver::testing::ToolsListGoldenPath()));
  // Once without an identity and once as a user: listing the tools needs no user id, though
  // calling one does.
  for (const Json& headers : {Json::object(), MyHeaders()}) {
    Json out = Drive(headers, Json::array());
    EXPECT_EQ(out["server"], Json({{"name", "zeq-movie-mcp"}, {"version", "0.0.1"}}));
    ASSERT_EQ(out["tools"].size(), 11u);
    EXPECT_EQ(out["tools"], golden);
  }
}

TEST_F(McpToolsE2E, ListToolsAnswerTheCatalogueRows) {
  Catalogue c = MakeCatalogue();
  // Two adjustments at once: the offset of -5 comes back as 0, and the limit of 0 as 50.
  Json page = Data("movie_list_media", ListArgs({{"offset", -5}}));
  EXPECT_EQ(page["offset"], 0);
  EXPECT_EQ(page["limit"], 50);
  EXPECT_EQ(page["source"], "all");
  EXPECT_EQ(page["category"], "all");
  // Film, twin, folder item, series; the season, the episode, the folder's
  // children and the trash stay out of the top level.
  std::set<uint64_t> ids;
  for (const Json& item : page["items"]) ids.insert(item["id"].get<uint64_t>());
  EXPECT_EQ(ids, (std::set<uint64_t>{c.film.ID, c.twin.ID, c.folder, c.series.ID})) << page.dump();
  EXPECT_EQ(page["total"], 4);
  for (const Json& item : page["items"]) {
    // Previews go one level deep: the folder carries its two children with their user state, and a
    // child has no preview list of its own.
    if (item["id"] == c.folder) {
      ASSERT_EQ(item["previewItems"].size(), 2u);
      EXPECT_FALSE(item["previewItems"][0].contains("previewItems"));
      EXPECT_TRUE(item["previewItems"][0].contains("state"));
    }
    if (item["id"] == c.series.ID) {
      EXPECT_EQ(item["seasonItems"].size(), 1u);
    }
  }
  // The other end of the range: a limit above 200 is cut to 200, and the answer reports the limit
  // used, not the one asked for.
  EXPECT_EQ(Data("movie_list_media", ListArgs({{"limit", 1000}}))["limit"], 200);
  EXPECT_EQ(Data("movie_list_media", ListArgs({{"limit", 1}}))["items"].size(), 1u);
  EXPECT_EQ(Data("movie_list_media", ListArgs({{"category", "movie"}}))["total"], 1);

  Json found = Data("movie_search_media", {{"keyword", " Fight "}});
  EXPECT_EQ(found["keyword"], "Fight");
  ASSERT_EQ(found["groups"]["movies"].size(), 1u);
  EXPECT_EQ(found["groups"]["movies"][0]["id"], c.film.ID);
  // A search without hits still answers with empty arrays, in the flat list and in every group,
  // rather than null or absent fields.
  Json none = Data("movie_search_media", {{"keyword", "zzz-nothing"}});
  EXPECT_EQ(none["items"], Json::array());
  for (const char* group : {"movies", "tv", "others", "casts", "files"})
    EXPECT_EQ(none["groups"][group], Json::array());

  // This sort is accepted together with the favorite filter; the same sort with "recent" is among
  // the refusals tested below.
  Json facets = Data("movie_get_media_facets", ListArgs({{"sort", "favoriteAtDesc"}, {"filter", "favorite"}}));
  EXPECT_EQ(facets["filter"], "favorite");
  EXPECT_TRUE(facets["facets"].contains("categories"));
  Json all_facets = Data("movie_get_media_facets", ListArgs());
  EXPECT_NE(all_facets["facets"]["years"].dump().find("1999"), std::string::npos) << all_facets.dump();

  // The film is the one row given a genre and a year, so it alone accounts for the single genre
  // and for 1999 coming first.
  Json genres = Data("movie_list_genre_overviews", Json::object());
  ASSERT_EQ(genres["items"].size(), 1u) << genres.dump();
  EXPECT_EQ(genres["items"][0]["value"], "剧情");
  Json years = Data("movie_list_year_overviews", Json::object());
  ASSERT_GE(years["items"].size(), 1u);
  EXPECT_EQ(years["items"][0]["value"], 1999);

  Json series = Data("movie_get_media_detail", {{"mediaId", c.series.ID}});
  EXPECT_EQ(series["title"], "Show");
  EXPECT_EQ(series["seasonItems"].size(), 1u);
  Json folder = Data("movie_get_media_detail", {{"mediaId", c.folder}});
  EXPECT_EQ(folder["itemType"], "Directory");
  EXPECT_EQ(folder["previewItems"].size(), 2u);

  Json by_path = Data("movie_get_media_by_path", {{"path", "  /Movies/Fight.Club.1999.mkv "}});
  EXPECT_EQ(by_path["id"], c.film.ID);
  EXPECT_EQ(Data("movie_get_media_by_path", {{"path", "/TV/Show/Show.S01E01.mp4"}})["id"], c.episode.ID);
}

// A client held up between the tool list and its calls for longer than the
// service keeps an idle connection (5 s), as the SDK client is while it
// compiles the list's output schemas on a loaded machine, still has its
// calls answered: it reads the server's close of its pooled connections
// before it sends on them.
TEST_F(McpToolsE2E, CallsAfterTheClientWasHeldPastTheIdleTimeoutAreAnswered) {
  Json out = Drive(MyHeaders(), Json::array({{{"name", "movie_list_libraries"}, {"arguments", Json::object()}}}),
                   {{"holdAfterListMs", 6000}});
  ASSERT_EQ(out["results"].size(), 1u) << out.dump();
  // The user has no libraries, so an empty array is the full answer; a call lost on a closed
  // connection would have no such data.
  EXPECT_EQ(out["results"][0]["structuredContent"]["data"], Json::array()) << out["results"][0].dump();
}

// Paging numbers beyond an int are clamped like small ones, never refused.
TEST_F(McpToolsE2E, PagesBeyondAnIntAreClamped) {
  MakeCatalogue();  // four top-level items
  // One more than the largest 32-bit int, so a plain narrowing would turn it negative.
  constexpr int64_t kBig = int64_t{1} << 31;
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t offset, limit;
    int want_offset, want_limit;
    size_t items;
  };
  // With four rows, offset 1 leaves three items, and its negative limit becomes 50. An offset of
  // 2^31 is clamped to 2^31 - 1, which is past the end: no items, yet the total stays 4.
  const Case cases[] = {
      {0, kBig, 0, 200, 4},
      {0, kLargest, 0, 200, 4},
      {1, -kBig, 1, 50, 3},
      {-kBig * 1024, 2, 0, 2, 2},
      {kBig, 0, std::numeric_limits<int>::max(), 50, 0},
      {kLargest, 10, std::numeric_limits<int>::max(), 10, 0},
  };
  Json calls = Json::array();
  for (const Case& c : cases) {
    Json args = ListArgs({{"offset", c.offset}, {"limit", c.limit}});
    calls.push_back({{"name", "movie_list_media"}, {"arguments", args}});
    // Each case adds two calls, so case i has its list result at 2 * i and its facets at 2 * i +
    // 1.
    calls.push_back({{"name", "movie_get_media_facets"}, {"arguments", args}});
  }
  Json results = Call(calls);
  ASSERT_EQ(results.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string where = std::to_string(c.offset) + "/" + std::to_string(c.limit);
    const Json& page = results[2 * i];
    ASSERT_FALSE(page.value("isError", false)) << where << ": " << page.dump();
    const Json& data = page["structuredContent"]["data"];
    EXPECT_EQ(data["offset"], c.want_offset) << where;
    EXPECT_EQ(data["limit"], c.want_limit) << where;
    EXPECT_EQ(data["items"].size(), c.items) << where;
    EXPECT_EQ(data["total"], 4) << where;
    EXPECT_FALSE(results[2 * i + 1].value("isError", false)) << where << ": " << results[2 * i + 1].dump();
  }
}

TEST_F(McpToolsE2E, RefusalsAreErrorResults) {
  Catalogue c = MakeCatalogue();
  std::string other = "mcp-other-" + user_;
  auto theirs = Item(kMediaItemTypeVideo, "theirs", "/x.mp4");
  theirs.UserID = other;
  // A real row of another user, added through that user's own operator. Looking it up must give
  // the same "record not found" as a row that does not exist, so the answer does not reveal it.
  uint64_t foreign_id = Add({theirs}, NewOperator(other).get())[0].ID;
  Json missing_limit = ListArgs();
  missing_limit.erase("limit");
  struct Case {
    std::string tool;
    Json arguments;
    // Searched for in the dumped result, where quotes inside strings are escaped. That is why the
    // expected texts in raw strings carry a backslash before each quote.
    std::string error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {"movie_list_genre_overviews", {{"x", 1}}, R"(unexpected property \"x\")"},
      {"movie_list_libraries", {{"x", 1}}, R"(unexpected property \"x\")"},
      {"movie_list_media", missing_limit, R"(missing required property \"limit\")"},
      {"movie_list_media", ListArgs({{"libraryId", -1}}), "below the minimum"},
      {"movie_list_media", ListArgs({{"limit", "10"}}), "want integer"},
      {"movie_list_media", ListArgs({{"source", "library"}}), "libraryId is required when source=library"},
      {"movie_list_media", ListArgs({{"source", "library"}, {"libraryId", 3}, {"filter", " "}}),
       "filter is not supported when source=library"},
      {"movie_get_media_facets", ListArgs({{"sort", "favoriteAtDesc"}, {"filter", "recent"}}),
       "favoriteAt sort requires filter=favorite"},
      {"movie_search_media", {{"keyword", "  "}}, "keyword is required"},
      {"movie_get_media_detail", {{"mediaId", 0}}, "mediaId is required"},
      {"movie_get_media_detail", {{"mediaId", c.trashed.ID}}, "record not found"},
      {"movie_get_media_detail", {{"mediaId", foreign_id}}, "record not found"},
      // Beyond the catalogue's bigint ids: unknown like any other.
      {"movie_get_media_detail", {{"mediaId", uint64_t{1} << 63}}, "record not found"},
      {"movie_get_media_by_path", {{"path", " \t"}}, "path is required"},
      {"movie_get_media_by_path", {{"path", "/Old/gone.mp4"}}, "record not found"},
      {"movie_get_media_by_path", {{"path", "/Clips"}}, "record not found"},
      {"movie_get_media_by_path", {{"path", "Movies/Fight.Club.1999.mkv"}}, "record not found"},
      {"movie_get_media_by_path", {{"path", "/x.mp4"}}, "record not found"},
      {"movie_get_library_items", {{"libraryId", 0}}, "libraryId is required"},
      {"movie_manual_scrape_movie", {{"mediaId", 0}, {"movieTmdbId", "550"}}, "mediaId is required"},
      {"movie_manual_scrape_movie", {{"mediaId", c.twin.ID}, {"movieTmdbId", " "}}, "movieTmdbId is required"},
      {"movie_manual_scrape_movie", {{"mediaId", c.twin.ID}, {"movieTmdbId", "abc"}}, "invalid manual scrape target"},
      {"movie_manual_scrape_movie", {{"mediaId", foreign_id}, {"movieTmdbId", "550"}}, "record not found"},
      {"movie_manual_scrape_tv_season",
       {{"seriesTmdbId", " "}, {"seasonNumber", 0}, {"bindings", Json::array()}},
       "seriesTmdbId is required"},
      {"movie_manual_scrape_tv_season",
       {{"seriesTmdbId", "1399"}, {"seasonNumber", 0}, {"bindings", Json::array()}},
       "seasonNumber is required"},
      {"movie_manual_scrape_tv_season",
       {{"seriesTmdbId", "1399"}, {"seasonNumber", 1}, {"bindings", Json::array()}},
       "manual scrape bindings is empty"},
      {"movie_manual_scrape_tv_season",
       {{"seriesTmdbId", "1399"}, {"seasonNumber", 1}, {"bindings", Json::array({{{"mediaId", c.twin.ID}}})}},
       R"(missing required property \"episodeNumber\")"},
  };
  Json calls = Json::array();
  for (const Case& c : cases) calls.push_back({{"name", c.tool}, {"arguments", c.arguments}});
  Json results = Call(calls);
  ASSERT_EQ(results.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Json& r = results[i];
    std::string where = cases[i].tool + " " + cases[i].arguments.dump();
    EXPECT_EQ(r.value("isError", false), true) << where << ": " << r.dump();
    // A refusal must carry no data beside its error, so a client cannot mistake it for a result.
    EXPECT_FALSE(r.contains("structuredContent")) << where;
    EXPECT_NE(r.dump().find(cases[i].error), std::string::npos) << where << ": " << r.dump();
  }
  // Nothing changed: the film's twin is still a plain video.
  EXPECT_EQ(Body(Get("/media/" + std::to_string(c.twin.ID)))["itemType"], "Video");

  // An id of blanks alone counts as missing, with the same text as no header at all.
  for (const Json& headers : {Json::object(), Json{{"X-Wq-User-Id", "   "}}}) {
    Json refused =
        Drive(headers, Json::array({{{"name", "movie_list_genre_overviews"}, {"arguments", Json::object()}}}));
    EXPECT_EQ(refused["results"][0]["content"][0]["text"], "not auth: missing X-Wq-User-Id") << refused.dump();
  }
}

TEST_F(McpToolsE2E, ManualMatchesShowInTheCatalogue) {
  PlaceVideo("/Downloads/unknown.mp4");
  auto video = Add(Item(kMediaItemTypeVideo, "unknown", "/Downloads/unknown.mp4"));
  Json result = Call("movie_manual_scrape_movie", {{"mediaId", video.ID}, {"movieTmdbId", " 550 "}});
  ASSERT_FALSE(result.value("isError", false)) << result.dump();
  EXPECT_THAT(result["structuredContent"]["ref_id"].get<std::string>(), ::testing::MatchesRegex("ref_[a-z0-9]{8}"));
  Json matched = result["structuredContent"]["data"];
  EXPECT_EQ(matched["id"], video.ID);
  EXPECT_EQ(matched["tmdbId"], "550");
  EXPECT_EQ(matched["itemType"], "Movie");
  EXPECT_FALSE(matched.contains("state")) << "the matched row, without user state";
  // Read again over HTTP, to show that the match was stored and not merely returned by the tool.
  Json shown = Body(Get("/media/" + std::to_string(video.ID)));
  EXPECT_EQ(shown["tmdbId"], "550");
  EXPECT_EQ(shown["itemType"], "Movie");
  EXPECT_EQ(shown["title"], matched["title"]);

  PlaceVideo("/Downloads/ep.mp4");
  auto episode_file = Add(Item(kMediaItemTypeVideo, "ep", "/Downloads/ep.mp4"));
  // The season comes from the call and the episode number from the binding: the file named "ep"
  // says nothing of either, and becomes episode 2.
  Json season = Call("movie_manual_scrape_tv_season",
                     {{"seriesTmdbId", "1399"},
                      {"seasonNumber", 1},
                      {"bindings", Json::array({{{"mediaId", episode_file.ID}, {"episodeNumber", 2}}})}});
  ASSERT_FALSE(season.value("isError", false)) << season.dump();
  Json rows = season["structuredContent"]["data"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], episode_file.ID);
  EXPECT_EQ(rows[0]["itemType"], "Episode");
  EXPECT_EQ(rows[0]["episodeNumber"], 2);
  EXPECT_EQ(Body(Get("/media/" + std::to_string(episode_file.ID)))["itemType"], "Episode");
}

TEST_F(McpToolsE2E, MatchingToolsBypassTheMatchTaskQueue) {
  PlaceVideo("/In/a.mp4");
  PlaceVideo("/In/b.mp4");
  auto by_tool = Add(Item(kMediaItemTypeVideo, "a", "/In/a.mp4"));
  auto by_route = Add(Item(kMediaItemTypeVideo, "b", "/In/b.mp4"));
  // Opened, and its response header awaited, before either match starts, so that events of both
  // would reach it.
  http::testing::RawClient stream(service_->port());
  stream.Send("GET /media/match-tasks/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user_ +
              "\r\nX-Wq-Device-Id: d1\r\n\r\n");
  ASSERT_TRUE(stream.ReadUntil("\r\n\r\n")) << stream.received();
  ASSERT_TRUE(stream.received().starts_with("HTTP/1.1 200")) << stream.received();

  // Runs before the queued match on purpose: had the tool made a task, its events would be
  // expected ahead of the "succeeded" that ends the reading below.
  Json tool = Call("movie_manual_scrape_movie", {{"mediaId", by_tool.ID}, {"movieTmdbId", "550"}});
  ASSERT_FALSE(tool.value("isError", false)) << tool.dump();
  auto queued =
      Send("POST", "/media/manual-scrape/movie", Json{{"mediaId", by_route.ID}, {"movieTmdbId", "550"}}.dump());
  ASSERT_EQ(queued->status, 200) << queued->body;
  // The stream's events are those of the queued task alone.
  ASSERT_TRUE(stream.ReadUntil("succeeded", std::chrono::seconds(30))) << stream.received();
  std::string events = stream.received();
  EXPECT_NE(events.find("\"sourceMediaIds\":[" + std::to_string(by_route.ID) + "]"), std::string::npos) << events;
  EXPECT_EQ(events.find("\"sourceMediaIds\":[" + std::to_string(by_tool.ID) + "]"), std::string::npos) << events;
}

TEST_F(McpToolsE2E, LibraryToolsListTheCallersLibraries) {
  EXPECT_EQ(Data("movie_list_libraries", Json::object()), Json::array()) << "a user without libraries";
  PlaceVideo("/Films/Fight Club (1999).mp4");
  auto created = Send("POST", "/medialib", R"({"name":"电影","path":"/Films"})");
  ASSERT_EQ(created->status, 200) << created->body;
  uint64_t id = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Json libraries;
  // The scan runs in the background, so the list is polled. The id is taken only once the library
  // is Idle and counts its one video; it stays 0 on a timeout, which the assertion after the loop
  // reports with the last list seen.
  while (std::chrono::steady_clock::now() < deadline && id == 0) {
    libraries = Data("movie_list_libraries", Json::object());
    if (libraries.size() == 1 && libraries[0]["status"] == "Idle" && libraries[0]["videoCount"] == 1) {
      id = libraries[0]["id"].get<uint64_t>();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  ASSERT_NE(id, 0u) << libraries.dump();
  EXPECT_EQ(libraries[0]["path"], "/Films");
  EXPECT_EQ(libraries[0]["name"], "电影");

  Json items = Data("movie_get_library_items", {{"libraryId", id}});
  EXPECT_EQ(items["libraryId"], id);
  ASSERT_EQ(items["items"].size(), 1u) << items.dump();
  EXPECT_EQ(items["items"][0]["path"], "/Films/Fight Club (1999).mp4");
  EXPECT_TRUE(items["items"][0].contains("state"));

  Json missing = Call("movie_get_library_items", {{"libraryId", id + 1000}});
  EXPECT_EQ(missing["content"][0]["text"], "library not found");
  // Another user asking for a library that exists gets the same text as for an unknown id.
  std::string other = "mcp-lib-other-" + user_;
  Json theirs = Drive({{"X-Wq-User-Id", other}},
                      Json::array({{{"name", "movie_get_library_items"}, {"arguments", {{"libraryId", id}}}}}));
  EXPECT_EQ(theirs["results"][0]["content"][0]["text"], "library not found") << "another user's library";
}

}  // namespace mcp_tools_test_cc
}  // namespace
}  // namespace app
