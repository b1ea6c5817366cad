/*
 * Builds a small library for one user, records its state as text, sends requests that must be
 * refused, and then compares the state again. Requests whose framing doesn't matter go through an
 * HTTP client library, while those that need exact bytes on the wire go through a raw socket
 * client with a handwritten head. SetUp must finish first, since the tests splice the ids it
 * stores into paths and bodies. The first three tests end in the state comparison. The last one
 * sends requests that are accepted, one of which empties the trash, so it checks only the replies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/media_api_fixture.h"
#include "http/raw_client.h"

// Every route of the service against bodies, texts and sizes that a hostile
// client sends: each is refused and nothing of the user's changes.
namespace app {
namespace {
namespace hostile_input_test_cc {

using http::testing::RawClient;
using media::domain::kMediaItemTypeMovie;
using testing::MediaAPITest;

// The path may carry a query string and is written into requests as it stands, so anything special
// in it must already be percent-encoded.
struct Route {
  std::string method;
  std::string path;
};

// Holds the two items the tests aim at, the state recorded before the hostile requests, and the
// helpers that send requests and compare. One item is live and one is in the trash, so that
// delete, restore and permanent-delete routes each have a real target that a wrongly accepted
// request would change.
class HostileInputE2E : public MediaAPITest {
 protected:
  // A live film with a real video, a favourite and a watch state, and a film
  // in the trash.
  void SetUp() override {
    MediaAPITest::SetUp();
    PlaceVideo(kFilmPath);
    film_ = std::to_string(Add(Item(kMediaItemTypeMovie, "Film", kFilmPath)).ID);
    trashed_ = std::to_string(Add(Item(kMediaItemTypeMovie, "Trashed", kTrashedPath)).ID);
    // A fatal failure here leaves SetUp and the test body is skipped, so no test runs against
    // half-built data.
    ASSERT_EQ(Send("PUT", "/media/" + film_ + "/favorite")->status, 200);
    ASSERT_EQ(Send("PATCH", "/media/" + film_ + "/watch-state", R"({"progressSeconds":42})")->status, 200);
    // The count of 1 shows that the item really went to the trash. Otherwise the restore and
    // permanent-delete cases would have nothing to act on.
    ASSERT_EQ(Send("POST", "/media/batch/delete", R"({"ids":[)" + trashed_ + "]}")->body, R"({"count":1})");
    // Taken last, so the favourite, the watch state and the trashed item are all part of the
    // baseline.
    before_ = Snapshot();
  }

  // Everything of the user that a request could change: the rows of every
  // table that holds the user's data, and the levels of the loggers.
  std::string Snapshot() const {
    // Turns each row into one line of JSON with a word for its table in front. The ORDER BY makes
    // the text the same for the same rows, whatever order the database returns them in, and
    // coalesce gives an empty text where string_agg over no rows would give NULL.
    auto rows = (*pool_)->Exec(
        "SELECT coalesce(string_agg(r, E'\\n' ORDER BY r), '') FROM ("
        " SELECT 'item ' || row_to_json(t)::text AS r FROM media_items t WHERE user_id = $1"
        " UNION ALL SELECT 'state ' || row_to_json(t)::text FROM media_user_states t WHERE user_id = $1"
        " UNION ALL SELECT 'library ' || row_to_json(t)::text FROM media_libraries t WHERE user_id = $1"
        " UNION ALL SELECT 'settings ' || row_to_json(t)::text FROM user_settings t WHERE user_id = $1) rows",
        {user_});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // A failed query is reported and its part of the text stays empty.
    EXPECT_TRUE(rows) << rows.error().message();
    auto loggers = service_->Client().Get("/log/loggers", As("ops"));
    EXPECT_TRUE(loggers);
    return (rows ? (*rows)[0][0].as<std::string>() : "") + "\nloggers " + (loggers ? loggers->body : "");
  }

  // Nothing changed, and the user's match-task queue never took a task: the
  // next one gets the first task id.
  void ExpectNothingChanged() const {
    // Compared before the rescrape below, which is itself a request that submits a task. For the
    // same reason this method belongs at the end of a test and should be called once.
    EXPECT_EQ(Snapshot(), before_);
    auto submitted = Send("POST", "/media/" + film_ + "/rescrape");
    ASSERT_EQ(submitted->status, 200) << submitted->body;
    EXPECT_EQ(Body(submitted)["taskId"], "match-1") << submitted->body;
  }

  // Any method other than POST, PATCH and PUT is sent as DELETE, so a GET passed here would go out
  // as the wrong request.
  httplib::Result SendBody(const std::string& method, const std::string& path, const std::string& body,
                           const httplib::Headers& headers) const {
    auto client = service_->Client();
    if (method == "POST") return client.Post(path, headers, body, "application/json");
    if (method == "PATCH") return client.Patch(path, headers, body, "application/json");
    if (method == "PUT") return client.Put(path, headers, body, "application/json");
    return client.Delete(path, headers, body, "application/json");
  }

  // The head of a raw request of the user, up to the blank line.
  std::string Head(const Route& route, const std::string& framing) const {
    // The framing is one header line without its line end, such as "Content-Length: 5". The two
    // line ends after it close that line and the head, so whatever the caller appends is the body.
    return route.method + " " + route.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Wq-User-Id: " + user_ +
           "\r\nX-Wq-Device-Id: d1\r\nContent-Type: application/json\r\n" + framing + "\r\n\r\n";
  }

  static constexpr char kFilmPath[] = "/Movies/Film.2001.mp4";
  static constexpr char kTrashedPath[] = "/Movies/Trashed.2002.mkv";
  // The ids are kept as text because they are only ever spliced into paths and JSON.
  std::string film_;
  std::string trashed_;
  std::string before_;
};

// Each of the 14 bodies is sent in 5 spoiled forms, 70 requests in all. The start of every body is
// a complete value that the route would take, so a parser that stopped after the first value would
// carry out the request, and the final comparison could show it.
TEST_F(HostileInputE2E, JSONBodiesAreReadWholeOnEveryJSONRoute) {
  // The cases keep a pointer to these headers, so they need a named object that lives as long as
  // the table. A null pointer in a case means the ordinary user's headers.
  const httplib::Headers operator_headers = As("ops");
  struct Case {
    Route route;
    std::string body;  // a body the route takes
    const httplib::Headers* headers;
  };
  const Case cases[] = {
      {{"POST", "/media/manual-scrape/parse-preview"}, R"({"mediaIds":[)" + film_ + "]}", nullptr},
      {{"POST", "/media/manual-scrape/movie"}, R"({"mediaId":)" + film_ + R"(,"movieTmdbId":"550"})", nullptr},
      {{"POST", "/media/manual-scrape/tv-season"},
       R"({"seriesTmdbId":"1399","seasonNumber":1,"bindings":[{"mediaId":)" + film_ + R"(,"episodeNumber":1}]})",
       nullptr},
      {{"POST", "/media/batch/delete"}, R"({"ids":[)" + film_ + "]}", nullptr},
      {{"POST", "/media/batch/delete-by-path"}, R"({"paths":[")" + std::string(kFilmPath) + R"("]})", nullptr},
      {{"POST", "/media/batch/restore"}, R"({"ids":[)" + trashed_ + "]}", nullptr},
      {{"POST", "/media/batch/permanent-delete"}, R"({"ids":[)" + trashed_ + "]}", nullptr},
      {{"POST", "/media/batch/permanent-delete-by-path"},
       R"({"paths":[")" + std::string(kTrashedPath) + R"("]})",
       nullptr},
      {{"PATCH", "/media/" + film_ + "/watch-state"}, R"({"progressSeconds":7,"selectedAudioId":"a1"})", nullptr},
      {{"POST", "/medialib"}, R"({"name":"Films","path":"/Movies"})", nullptr},
      {{"PATCH", "/medialib/987654321"}, R"({"name":"Other"})", nullptr},
      {{"DELETE", "/medialib/987654321/meta-failures/path"}, R"({"path":"/Movies/Film.2001.mp4"})", nullptr},
      {{"PATCH", "/settings"}, R"({"tmdbLanguage":"fr-FR"})", nullptr},
      {{"POST", "/log/loggers/level"}, R"({"key":"media","level":"debug"})", &operator_headers},
  };
  const std::string nul_error = Invalid("request body must not contain NUL characters");
  // Only the start of the answer, since the parser's own detail follows the last colon.
  const std::string json_error = R"({"code":400,"message":"","error":"invalid request: invalid JSON body: )";
  struct Variant {
    const char* name;
    std::string (*make)(const std::string&);
    const std::string& answer;  // the whole answer, or its start for JSON errors
  };
  // The length 8 counts the NUL and the seven letters after it. Without it the string would end at
  // the NUL and be empty. Every body starts with a brace and a quote, so cutting at 2 puts the NUL
  // inside the first key.
  const Variant variants[] = {
      {"NUL and data after the value", [](const std::string& b) { return b + std::string("\0garbage", 8); }, nul_error},
      {"NUL after the value", [](const std::string& b) { return b + '\0'; }, nul_error},
      {"NUL inside a string", [](const std::string& b) { return b.substr(0, 2) + '\0' + b.substr(2); }, nul_error},
      {"data after the value", [](const std::string& b) { return b + " garbage"; }, json_error},
      {"a second value", [](const std::string& b) { return b + "\n" + b; }, json_error},
  };
  for (const Case& c : cases) {
    for (const Variant& v : variants) {
      std::string body = v.make(c.body);
      auto res = SendBody(c.route.method, c.route.path, body, c.headers ? *c.headers : Me());
      ASSERT_TRUE(res) << c.route.path << " " << v.name;
      EXPECT_EQ(res->status, 400) << c.route.method << " " << c.route.path << " " << v.name << ": " << res->body;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(res->body.rfind(v.answer, 0), 0u) << c.route.path << " " << v.name << ": " << res->body;
    }
  }
  ExpectNothingChanged();
}

TEST_F(HostileInputE2E, TextThatIsNotUTF8IsRefusedWhereItIsBound) {
  struct Case {
    std::string path;
    std::string key;
  };
  std::vector<Case> cases;
  // The byte FF occurs nowhere in UTF-8. Each key gets its own request, so one refused parameter
  // can't hide another that is let through.
  for (const char* key : {"source", "filter", "category", "genre", "language", "region", "resolution", "matchStatus",
                          "watchStatus", "sort"}) {
    cases.push_back({"/media?" + std::string(key) + "=%FF", key});
  }
  // These add subtler forms and path segments. C0 AF spells a slash in two bytes, ED A0 80 encodes
  // D800, and F0 9F 8E is a four-byte character without its last byte.
  const Case more[] = {
      {"/media?genre=Drama%C0%AF", "genre"},             // an overlong form
      {"/media/facets?language=%ED%A0%80", "language"},  // a surrogate
      {"/media/trash?genre=%FF", "genre"},
      {"/media/search?keyword=%FF", "keyword"},
      {"/media/search?keyword=caf%E9", "keyword"},  // Latin-1
      {"/media/related?parentTmdbId=%FF", "parentTmdbId"},
      {"/media/folders?folderPath=%FF", "folderPath"},
      {"/media/folders?folderPath=/Movies/%F0%9F%8E", "folderPath"},  // cut short
      {"/media/folders?category=%FF", "category"},
      {"/media/folders?sort=%FF", "sort"},
      {"/media/recent-played?tmdbId=%FF", "tmdbId"},
      {"/media/cast/%FF", "tmdbId"},
      {"/media/manual-scrape/search?keyword=%FF&kind=movie", "keyword"},
      {"/media/manual-scrape/search?keyword=x&kind=%FF", "kind"},
      {"/media/manual-scrape/tv/%FF/seasons", "seriesTmdbId"},
      {"/media/manual-scrape/tv/%FF/seasons/1/episodes", "seriesTmdbId"},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const Case& c : cases) {
    auto res = Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 400) << c.path << ": " << res->body;
    // The whole answer is compared, so it must name the very parameter that was bad, including
    // those taken from the path.
    EXPECT_EQ(res->body, Invalid(c.key + " must be valid UTF-8 text")) << c.path;
  }
  struct BodyCase {
    Route route;
    std::string body;
  };
  // The watch-state body is plain ASCII on the wire. Its escape names half of a surrogate pair, so
  // the fault appears only once the JSON string is decoded.
  const BodyCase bodies[] = {
      {{"POST", "/media/batch/delete-by-path"}, "{\"paths\":[\"/Movies/\xFF\"]}"},
      {{"POST", "/media/batch/permanent-delete-by-path"}, "{\"paths\":[\"/Movies/\xED\xA0\x80\"]}"},
      {{"POST", "/media/manual-scrape/movie"}, "{\"mediaId\":" + film_ + ",\"movieTmdbId\":\"55\xFF\"}"},
      {{"PATCH", "/media/" + film_ + "/watch-state"}, "{\"selectedSubtitleId\":\"\\udc00\"}"},
      {{"POST", "/medialib"}, "{\"name\":\"\xC0\xAF\",\"path\":\"/Movies\"}"},
      {{"PATCH", "/settings"}, "{\"tmdbLanguage\":\"fr\xFF\"}"},
  };
  for (const BodyCase& c : bodies) {
    auto res = SendBody(c.route.method, c.route.path, c.body, Me());
    ASSERT_TRUE(res) << c.route.path;
    EXPECT_EQ(res->status, 400) << c.route.path << ": " << res->body;
    EXPECT_EQ(res->body.rfind(R"({"code":400,"message":"","error":"invalid request: )", 0), 0u) << res->body;
  }
  ExpectNothingChanged();
}

TEST_F(HostileInputE2E, BodiesPastTheLimitAre413OnEveryRouteWhateverTheFraming) {
  const std::string a = "/media/" + film_;
  const std::string lib = "/medialib/987654321";
  const Route routes[] = {
      {"GET", "/media"},
      {"GET", "/media/facets"},
      {"GET", "/media/genres"},
      {"GET", "/media/years"},
      {"GET", "/media/search?keyword=Film"},
      {"GET", "/media/image?url=https%3A%2F%2Fimage.tmdb.org%2Ft%2Fp%2Fw500%2Fx.jpg"},
      {"GET", "/media/related?parentTmdbId=1"},
      {"GET", "/media/directory-children?parentId=1"},
      {"GET", "/media/folders"},
      {"GET", "/media/recent-played?tmdbId=1"},
      {"GET", "/media/match-tasks/stream"},
      {"GET", "/media/cast/287"},
      {"GET", "/media/trash"},
      {"DELETE", "/media/trash"},
      {"GET", "/media/manual-scrape/search?keyword=Film&kind=movie"},
      {"GET", "/media/manual-scrape/tv/1399/seasons"},
      {"GET", "/media/manual-scrape/tv/1399/seasons/1/episodes"},
      {"POST", "/media/manual-scrape/parse-preview"},
      {"POST", "/media/manual-scrape/movie"},
      {"POST", "/media/manual-scrape/tv-season"},
      {"POST", "/media/batch/delete"},
      {"POST", "/media/batch/delete-by-path"},
      {"POST", "/media/batch/restore"},
      {"POST", "/media/batch/permanent-delete"},
      {"POST", "/media/batch/permanent-delete-by-path"},
      {"GET", a},
      {"PATCH", a + "/watch-state"},
      {"DELETE", a + "/watch-state"},
      {"PUT", a + "/favorite"},
      {"DELETE", a + "/favorite"},
      {"DELETE", a + "/match"},
      {"POST", a + "/rescrape"},
      {"DELETE", "/media/debug/items"},
      {"DELETE", "/media/debug/items/other"},
      {"POST", "/media/debug/scrape-diagnostics/export"},
      {"GET", "/medialib"},
      {"GET", "/medialib/status/stream"},
      {"POST", "/medialib/debug/mediameta-cache-record/start"},
      {"POST", "/medialib/debug/mediameta-cache-record/stop"},
      {"GET", lib},
      {"GET", lib + "/items"},
      {"POST", "/medialib"},
      {"POST", "/medialib/scan"},
      {"PATCH", lib},
      {"DELETE", lib},
      {"POST", lib + "/scan"},
      {"POST", lib + "/meta-failures/log"},
      {"DELETE", lib + "/meta-failures"},
      {"DELETE", lib + "/meta-failures/path"},
      {"GET", "/settings"},
      {"PATCH", "/settings"},
      {"GET", "/log/loggers"},
      {"POST", "/log/loggers/level"},
      {"GET", "/"},
      {"GET", "/service/debug"},
      {"OPTIONS", "/settings"},
      {"HEAD", "/media"},
      {"GET", "/healthz"},
      {"POST", "/mcp"},
      {"GET", "/mcp"},
      {"DELETE", "/mcp"},
  };
  // 8 MiB, or 8388608 bytes.
  constexpr size_t kLimit = 8 << 20;
  // The size line is hexadecimal: 100000 is 1048576, the number of spaces that follow.
  const std::string chunk = "100000\r\n" + std::string(1 << 20, ' ') + "\r\n";
  for (const Route& route : routes) {
    {
      RawClient raw(service_->port());
      raw.Send(Head(route, "Transfer-Encoding: chunked"));
      // Eight chunks of 1 MiB reach the limit exactly, and the one-byte chunk after them goes past
      // it. No length is announced, so the server can find out only by counting.
      for (size_t sent = 0; sent < kLimit; sent += 1 << 20) raw.Send(chunk);
      raw.Send("1\r\n \r\n0\r\n\r\n");
      ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << route.method << " " << route.path << " chunked";
      EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 413"))
          << route.method << " " << route.path << " chunked: " << raw.received().substr(0, 200);
    }
    {
      RawClient raw(service_->port());
      // Announces 8388609 bytes but sends one. The rest never comes, so the refusal has to rest on
      // the announced length.
      raw.Send(Head(route, "Content-Length: " + std::to_string(kLimit + 1)) + "{");
      ASSERT_TRUE(raw.ReadUntil("\r\n\r\n")) << route.method << " " << route.path << " declared";
      EXPECT_TRUE(raw.received().starts_with("HTTP/1.1 413"))
          << route.method << " " << route.path << " declared: " << raw.received().substr(0, 200);
    }
  }
  ExpectNothingChanged();
}

TEST_F(HostileInputE2E, BodiesWithinTheLimitOnRoutesWithoutOneLeaveTheConnectionInStep) {
  // The body is read and set aside, so the next request on the connection is
  // the one the client sent after it, not the body.
  const Route routes[] = {{"GET", "/media/" + film_}, {"DELETE", "/media/trash"}};
  // Both framings carry the same five bytes, "GET /", the first with a chunk extension and a
  // trailer to be consumed as well. Left unread, they would run into the next request line as "GET
  // /GET /healthz".
  const std::pair<std::string, std::string> framings[] = {
      {"Transfer-Encoding: chunked", "5;note=x\r\nGET /\r\n0\r\nX-Trailer: t\r\n\r\n"},
      {"Content-Length: 5", "GET /"},
  };
  for (const Route& route : routes) {
    for (const auto& [framing, body] : framings) {
      RawClient raw(service_->port());
      // Both requests leave in one write, so the second is already waiting behind the body when
      // the first is handled.
      raw.Send(Head(route, framing) + body + "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      ASSERT_TRUE(raw.ReadUntil(R"({"status":"ok"})")) << route.path << " " << framing << ": " << raw.received();
      const std::string& got = raw.received();
      EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
      // The search from 1 skips the first status line and finds the next 200, which must also be
      // the last status line of any kind. That holds only for exactly two replies, both 200. With
      // one reply the left side finds nothing and the right side gives 0.
      EXPECT_EQ(got.find("HTTP/1.1 200", 1), got.rfind("HTTP/1.1 ")) << got;
    }
  }
}

}  // namespace hostile_input_test_cc
}  // namespace
}  // namespace app
