/*
 * Checks what the TMDB client sends and how it sorts the bad answers it can get, mostly through a
 * fake server, with the decoder and the key redaction called directly. A load sends its request;
 * an answer that cannot be used may lead to one request of /configuration, whose outcome decides
 * whether the answer alone or TMDB as a whole is at fault. Each refused load also feeds a tally
 * shared by the process, which a new TMDBEnv does not reset, so the test that reads it first
 * clears it with a successful search.
 */
#include <gtest/gtest.h>

#include <optional>

#include "http/client/client.h"
#include "logging/capture.h"
#include "logging/logger_manager.h"
#include "logging/main_logger.h"
#include "mediameta/tmdb/refusal_tally.h"
#include "mediameta/tmdb/service_fault.h"
#include "mediameta/tmdb/tmdb_env.h"
#include "mediameta/tmdb/webapi/client.h"
#include "mediameta/tmdb/webapi/movie.h"
#include "mediameta/tmdb/webapi/search.h"

namespace mediameta::tmdb {
namespace {
namespace webapi_test_cc {

using namespace std::chrono_literals;
using testsupport::FakeTMDB;
using testsupport::TMDBFailure;

TEST(WebAPITest, RequestCarriesKeyLanguageAndHeader) {
  TMDBEnv env;
  auto movie = env.client.loadMovieDetails(Request(), 550);
  ASSERT_TRUE(movie.has_value()) << movie.error().message();
  EXPECT_EQ(movie->title, "Fight Club");

  auto requests = env.fake.Requests("/movie/550");
  ASSERT_EQ(requests.size(), 1u);
  const auto& query = requests[0].query;
  EXPECT_EQ(query.at("api_key"), FakeTMDB::kAPIKey);
  EXPECT_EQ(query.at("language"), "zh-CN");
  EXPECT_EQ(query.at("append_to_response"), "release_dates");
  EXPECT_EQ(requests[0].headers.at("Content-Type"), "application/json;charset=utf-8");
  // The key goes in the query alone; no second way of authenticating is sent beside it.
  EXPECT_FALSE(requests[0].headers.contains("Authorization"));
}

TEST(WebAPITest, EveryQueryValueIsEscaped) {
  TMDBEnv env;
  env.fake.SetJSON("/search/movie", testsupport::FakeSearchPage("movie", 1, 1, 1, 1));
  // Unescaped, this language would end at "en", add a second page parameter and cut off the rest
  // as a fragment; the title would break up in the same way.
  auto page = env.client.loadSearchMovies(Request({WithLanguage("en&page=9#x")}), "a&b=c d+e#f", 2020, 1);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  auto requests = env.fake.Requests("/search/movie");
  ASSERT_EQ(requests.size(), 1u);
  // The whole map is compared, so a parameter born from a badly escaped value fails the test as
  // surely as a changed one.
  EXPECT_EQ(requests[0].query, (std::map<std::string, std::string>{{"api_key", FakeTMDB::kAPIKey},
                                                                   {"language", "en&page=9#x"},
                                                                   {"page", "1"},
                                                                   {"query", "a&b=c d+e#f"},
                                                                   {"year", "2020"}}));
}

TEST(WebAPITest, TrailingSlashOfTheBaseGivesNoDoubleSlash) {
  // The base ends in a slash and the path starts with one; plain joining would ask for
  // "//person/287".
  TMDBEnv env(5s, "/");
  ASSERT_TRUE(env.client.loadPersonDetails(Request(), 287).has_value());
  EXPECT_EQ(env.fake.Requests("/person/287").size(), 1u);
  // The total over all paths shows that no request went out under another spelling of the path.
  EXPECT_EQ(env.fake.Requests().size(), 1u);
}

TEST(WebAPITest, RecordsTolerateNullsAndWidenSinglePrecision) {
  TMDBEnv env;
  auto person = env.client.loadPersonDetails(Request(), 287);
  ASSERT_TRUE(person.has_value()) << person.error().message();
  // A null reads as the empty value of its field: "" for text, and 0 for the runtime below.
  EXPECT_EQ(person->deathday, "");
  EXPECT_EQ(person->homepage, "");
  EXPECT_EQ(person->birthday, "1963-12-18");

  auto season = env.client.loadTVSeasonDetails(Request(), 1399, 1);
  ASSERT_TRUE(season.has_value()) << season.error().message();
  ASSERT_EQ(season->episodes.size(), 2u);
  EXPECT_EQ(season->episodes[0].runtime, 0);
  EXPECT_EQ(season->episodes[1].still_path, "");
  // The field holds single precision, where 7.8 is 7.800000190734863 once widened, so the
  // comparison can be exact.
  EXPECT_EQ(static_cast<double>(season->episodes[1].vote_average), 7.800000190734863);

  auto tv = env.client.loadTVDetails(Request(), 1399);
  ASSERT_TRUE(tv.has_value());
  EXPECT_EQ(tv->seasons[2].air_date, "");
  ASSERT_TRUE(tv->content_ratings.has_value());
  EXPECT_EQ(tv->content_ratings->results.size(), 3u);
}

// Integers come from any JSON number; one beyond int64_t is a decode error.
TEST(WebAPITest, IntegerFieldsAcceptOnlyNumbersInRange) {
  struct Case {
    const char* body;
    int64_t runtime;  // -1: a decode error
  };
  // A fraction is cut off, so 121.7 gives 121. The bound is 2^63 - 1, about 9.22e18: 9.2e18 still
  // fits and 5.5e19 does not. Digits inside a string are not a number and are refused.
  const Case cases[] = {
      {R"({"runtime":121})", 121},
      {R"({"runtime":121.7})", 121},
      {R"({"runtime":-3.0})", -3},
      {R"({"runtime":5.5e19})", -1},
      {R"({"runtime":-1e300})", -1},
      {R"({"runtime":"90"})", -1},
      {R"({"runtime":9.2e18})", 9200000000000000000},
  };
  for (const Case& c : cases) {
    auto movie = webapi::DecodeAnswer<webapi::MovieDetails>(c.body);
    if (c.runtime == -1) {
      EXPECT_FALSE(movie.has_value()) << c.body;
    } else {
      ASSERT_TRUE(movie.has_value()) << c.body << " " << movie.error().message();
      EXPECT_EQ(movie->runtime, c.runtime) << c.body;
    }
  }
  auto ids = webapi::DecodeAnswer<webapi::MovieSearchResult>(R"({"genre_ids":[18,53.0]})");
  ASSERT_TRUE(ids.has_value());
  EXPECT_EQ(ids->genre_ids, (std::vector<int64_t>{18, 53}));
  // One element out of range fails the whole record; the list is not returned with the element
  // left out.
  EXPECT_FALSE(webapi::DecodeAnswer<webapi::MovieSearchResult>(R"({"genre_ids":[18,1e30]})").has_value());
}

TEST(WebAPITest, NoContentIsAnEmptyRecord) {
  TMDBEnv env;
  env.fake.SetFailure("/movie/550", TMDBFailure::kNoContent);
  auto movie = env.client.loadMovieDetails(Request(), 550);
  // An answer without content counts as success and leaves the record at its defaults, with
  // optional parts unset. It differs from a "{}" given to a search, which the tests below expect
  // to be a failure.
  ASSERT_TRUE(movie.has_value()) << movie.error().message();
  EXPECT_EQ(movie->id, 0);
  EXPECT_FALSE(movie->release_dates.has_value());
}

// Answers that are no answer of TMDB's API, while TMDB as a whole answers
// so too, carry the identity of the refusal, so that no file is blamed for
// them; TMDB's own "not found" about the one entry a path names stays a
// plain failure.
TEST(WebAPITest, RefusalsCarryTheirIdentity) {
  struct Case {
    const char* name;
    TMDBFailure shape;
    bool search;  // else the details of one film
    // The identity the error must carry; nullptr means none of them. The same JSON 404 has one on
    // a search, which names no entry that could be missing, and none on a film's details, where it
    // only says that film 550 is unknown.
    const util::ErrorId* id;
  } cases[] = {
      {"401 on a search", TMDBFailure::kUnauthorized, true, &kErrKeyRejected},
      {"401 on details", TMDBFailure::kUnauthorized, false, &kErrKeyRejected},
      {"html 403 on a search", TMDBFailure::kForbiddenHTML, true, &kErrKeyRejected},
      {"json 404 on a search", TMDBFailure::kNotFound, true, &kErrNotTheAPI},
      {"json 404 on details", TMDBFailure::kNotFound, false, nullptr},
      {"html 404 on details", TMDBFailure::kNotFoundHTML, false, &kErrNotTheAPI},
      {"200 html on a search", TMDBFailure::kOkHTML, true, &kErrNotTheAPI},
      {"200 html on details", TMDBFailure::kOkHTML, false, &kErrNotTheAPI},
      {"200 {} on a search", TMDBFailure::kEmptyObject, true, &kErrNotTheAPI},
      {"200 MB announced", TMDBFailure::kHugeAnnounced, false, &http::client::kErrBodyTooLarge},
      {"no end announced", TMDBFailure::kHugeUnannounced, true, &http::client::kErrBodyTooLarge},
  };
  const util::ErrorId* refusals[] = {&kErrKeyRejected, &kErrNotTheAPI, &http::client::kErrBodyTooLarge};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMDBEnv env;
    // This covers /configuration too, so the check of TMDB as a whole meets the same answer and
    // cannot clear it.
    env.fake.FailEveryRequest(c.shape);
    // The two loads return results of different types, so just the error is carried out of the
    // branches.
    std::optional<util::Error> error;
    if (c.search) {
      auto page = env.client.loadSearchMovies(Request(), "Fight Club", 1999, 1);
      if (!page) error = page.error();
    } else {
      auto movie = env.client.loadMovieDetails(Request(), 550);
      if (!movie) error = movie.error();
    }
    ASSERT_TRUE(error.has_value());
    // Each identity is tried, not just the expected one, so an error that carries two of them
    // fails.
    for (const util::ErrorId* refusal : refusals) {
      EXPECT_EQ(error->Is(*refusal), refusal == c.id) << refusal->text << ": " << error->message();
    }
    // Each of the three identities makes the error a service fault; the plain "not found" is none.
    EXPECT_EQ(IsServiceFault(*error), c.id != nullptr) << error->message();
  }
}

// An answer that TMDB as a whole or the answer alone may be to blame for is
// weighed by one check of TMDB as a whole: when the check succeeds, the
// answer is at fault and nothing blames the key or the address; when it
// fails, its own cause is the request's.
TEST(WebAPITest, AnUnusableAnswerIsTMDBsFaultOnlyWhenTMDBAsAWholeFails) {
  struct Case {
    const char* name;
    TMDBFailure shape;
    bool search;                       // else the details of one film
    std::optional<TMDBFailure> check;  // the answer to the check; none: TMDB's own
    const util::ErrorId* id;           // nullptr: a plain failure
    size_t checks;                     // requests of /configuration
  } cases[] = {
      {"403 html on a search", TMDBFailure::kForbiddenHTML, true, std::nullopt, &kErrUnusableAnswer, 1},
      {"403 html on details", TMDBFailure::kForbiddenHTML, false, std::nullopt, &kErrUnusableAnswer, 1},
      {"404 html on a search", TMDBFailure::kNotFoundHTML, true, std::nullopt, &kErrUnusableAnswer, 1},
      {"json 404 on a search", TMDBFailure::kNotFound, true, std::nullopt, &kErrUnusableAnswer, 1},
      {"200 html on details", TMDBFailure::kOkHTML, false, std::nullopt, &kErrUnusableAnswer, 1},
      {"200 {} on a search", TMDBFailure::kEmptyObject, true, std::nullopt, &kErrUnusableAnswer, 1},
      {"403 on the check too", TMDBFailure::kForbiddenHTML, true, TMDBFailure::kForbiddenHTML, &kErrKeyRejected, 1},
      {"check answered by a page", TMDBFailure::kOkHTML, true, TMDBFailure::kNotFoundHTML, &kErrNotTheAPI, 1},
      {"check answered {}", TMDBFailure::kEmptyObject, true, TMDBFailure::kEmptyObject, &kErrNotTheAPI, 1},
      {"check cannot be served", TMDBFailure::kOkHTML, false, TMDBFailure::kBadGatewayEmpty,
       &http::client::kErrServiceUnavailable, 1},
      {"401 needs no check", TMDBFailure::kUnauthorized, true, TMDBFailure::kOkHTML, &kErrKeyRejected, 0},
      {"not found about the film needs no check", TMDBFailure::kNotFound, false, TMDBFailure::kOkHTML, nullptr, 0},
  };
  // The identities exclude one another: a case that expects one must fail on the other three, and
  // a plain failure must carry none.
  const util::ErrorId* ids[] = {&kErrUnusableAnswer, &kErrKeyRejected, &kErrNotTheAPI,
                                &http::client::kErrServiceUnavailable};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMDBEnv env;
    const std::string path = c.search ? "/search/movie" : "/movie/550";
    env.fake.SetFailure(path, c.shape);
    // Left alone, the fake answers /configuration properly, and the failure set on the one path is
    // then the answer's own.
    if (c.check) env.fake.SetFailure("/configuration", *c.check);
    // Sends the same request on every call and returns its error, or nothing when the load
    // succeeded. It is called three times: for the verdict, for its reuse and for the recovery.
    auto ask = [&]() -> std::optional<util::Error> {
      if (c.search) {
        auto page = env.client.loadSearchMovies(Request(), "Fight Club", 1999, 1);
        return page ? std::nullopt : std::optional(page.error());
      }
      auto movie = env.client.loadMovieDetails(Request(), 550);
      return movie ? std::nullopt : std::optional(movie.error());
    };
    std::optional<util::Error> error = ask();
    ASSERT_TRUE(error.has_value());
    for (const util::ErrorId* id : ids) {
      EXPECT_EQ(error->Is(*id), id == c.id) << id->text << ": " << error->message();
    }
    // This gives three outcomes: the answer alone is at fault, TMDB as a whole is, or neither, as
    // with a film that was not found.
    const bool answer_alone = c.id == &kErrUnusableAnswer;
    EXPECT_EQ(IsAnswerFault(*error), answer_alone) << error->message();
    EXPECT_EQ(IsServiceFault(*error), !answer_alone && c.id != nullptr) << error->message();
    if (answer_alone) {
      // The check has just shown that key and address work, so the text must not send the user to
      // either setting.
      EXPECT_EQ(error->message().find("API key"), std::string::npos) << error->message();
      EXPECT_EQ(error->message().find("TMDB_BASE_URL"), std::string::npos) << error->message();
    }
    // The verdict is kept: a second failure asks nothing more.
    ASSERT_TRUE(ask().has_value());
    // The count is taken after two failures, so 1 means the second one reused the verdict. It is 0
    // where the first answer was clear by itself: a 401, or a film that was not found.
    EXPECT_EQ(env.fake.Requests("/configuration").size(), c.checks);
    // Nothing of the refusal was cached: a good answer comes next.
    env.fake.SetJSON(path, c.search ? testsupport::FakeSearchPage("movie", 1, 1, 1, 550) : R"({"id":550})");
    EXPECT_FALSE(ask().has_value()) << "the refusal was kept";
  }
}

// Two titles whose searches get the same unusable answer, after a search
// that succeeded: the process's tally names the answer; one more search
// that succeeds clears it.
TEST(WebAPITest, TheTallyOfRefusalsNamesWhatAnswered) {
  struct Case {
    const char* name;
    TMDBFailure shape;
    const char* named;
  } cases[] = {
      {"403 html", TMDBFailure::kForbiddenHTML, "answered 403 with a page that is not JSON"},
      {"json 404", TMDBFailure::kNotFound, "answered 404 with TMDB's error status_code 34"},
      {"404 html", TMDBFailure::kNotFoundHTML, "answered 404 with a page that is not JSON"},
      {"200 html", TMDBFailure::kOkHTML, "answered 200 with an answer that is not the one asked for"},
      {"200 {}", TMDBFailure::kEmptyObject, "answered 200 with an answer that is not the one asked for"},
      {"502 empty", TMDBFailure::kBadGatewayEmpty, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMDBEnv env;
    // The page holds no results but is well formed, and that counts as a success. It clears what
    // earlier cases and tests left in the process's tally, which the next check confirms.
    env.fake.SetJSON("/search/movie", testsupport::FakeSearchPage("movie", 1, 0, 1, 1));
    ASSERT_TRUE(env.client.loadSearchMovies(Request(), "Warm Up", 0, 1).has_value());
    EXPECT_FALSE(ProcessRefusals().RefusedAlike().has_value());
    // Two titles are needed, as one title refused twice proves nothing about searches in general.
    // The failure is tied to each title, so other titles still get the good page.
    for (const char* title : {"Fight Club", "Heat"}) {
      env.fake.SetFailure("/search/movie", c.shape, {.query = title});
      ASSERT_FALSE(env.client.loadSearchMovies(Request(), title, 0, 1).has_value());
    }
    // /configuration answers well here, so each error alone blames just its answer; the two alike
    // are what points at TMDB or the way to it. A 502 says that TMDB cannot serve now and is not
    // counted as a refusal.
    std::optional<util::Error> refused = ProcessRefusals().RefusedAlike();
    ASSERT_EQ(refused.has_value(), c.named != nullptr);
    if (!refused) continue;
    EXPECT_EQ(refused->message(), std::string("TMDB or the way to it refuses every search: ") + c.named);
    ASSERT_TRUE(env.client.loadSearchMovies(Request(), "Cool Down", 0, 1).has_value());
    EXPECT_FALSE(ProcessRefusals().RefusedAlike().has_value());
  }
}

TEST(WebAPITest, BadTextInAnAnswerIsRepaired) {
  TMDBEnv env;
  // The text is broken in two ways: an escaped high surrogate without its partner, and a raw byte
  // E9 that is not valid UTF-8. Each must become one replacement character, EF BF BD, while the
  // text around it stays.
  env.fake.SetJSON("/search/movie",
                   "{\"page\":1,\"total_pages\":1,\"results\":[{\"id\":550,\"title\":\"Fight Club\","
                   "\"overview\":\"Tyler \\ud83d says\"},{\"id\":551,\"title\":\"Caf\xE9\"}]}");
  auto page = env.client.loadSearchMovies(Request(), "Fight Club", 0, 1);
  ASSERT_TRUE(page.has_value()) << page.error().message();
  ASSERT_EQ(page->results.size(), 2u);
  EXPECT_EQ(page->results[0].overview, "Tyler \xEF\xBF\xBD says");
  EXPECT_EQ(page->results[1].title, "Caf\xEF\xBF\xBD");
  // Repaired text is no unusable answer, so TMDB as a whole is not checked.
  EXPECT_TRUE(env.fake.Requests("/configuration").empty());
}

// A length over the bound is refused before the body is read; a body
// without a length is cut at the bound.
TEST(WebAPITest, AnAnnouncedLengthOverTheBoundIsRefusedUnread) {
  TMDBEnv env;
  env.fake.FailEveryRequest(TMDBFailure::kHugeAnnounced);
  auto announced = env.client.loadMovieDetails(Request(), 550);
  ASSERT_FALSE(announced.has_value());
  // Both refusals concern the size, and the word "announced" tells them apart: it appears when the
  // stated length was enough to refuse, and must be absent when the body itself ran over the
  // bound.
  EXPECT_NE(announced.error().message().find("announced"), std::string::npos) << announced.error().message();
  env.fake.FailEveryRequest(TMDBFailure::kHugeUnannounced);
  auto streamed = env.client.loadMovieDetails(Request(), 550);
  ASSERT_FALSE(streamed.has_value());
  EXPECT_EQ(streamed.error().message().find("announced"), std::string::npos) << streamed.error().message();
}

TEST(WebAPITest, ErrorAnswersAndTransportFailuresNeverHoldTheKey) {
  // The hook sits on the main logger and on the "media" logger, so lines written to either are
  // searched for the key at the end.
  auto capture = std::make_shared<logging::CaptureHook>();
  logging::MainLogger()->AddHook(capture);
  logging::LoggerManager::GetInstance().GetLogger("media").logger()->AddHook(capture);

  // An answer that says TMDB cannot serve now carries the identity that
  // tells it from an answer about the request.
  struct Case {
    TMDBFailure failure;
    std::string message;
    bool unavailable = false;
  } cases[] = {
      {TMDBFailure::kNotFound,
       "tmdb movie get detail failed: code: 34 | success: false | message: The resource you requested could not be "
       "found."},
      {TMDBFailure::kUnauthorized,
       "tmdb movie get detail failed: TMDB rejected the API key: code: 7 | success: false | message: Invalid API "
       "key: You must be granted a valid key."},
      {TMDBFailure::kTooManyRequests,
       "tmdb movie get detail failed: code: 25 | success: false | message: Your request count (#) is over the "
       "allowed limit of (40).",
       true},
      // The page goes to the log, not into the error.
      {TMDBFailure::kServerErrorHTML, "tmdb movie get detail failed: couldn't decode error: (60)", true},
      {TMDBFailure::kBadGatewayEmpty, "tmdb movie get detail failed: [502]: empty body Bad Gateway", true},
  };
  // Gathers the error text of every failure below for one common search for the key.
  std::vector<std::string> messages;
  for (const Case& c : cases) {
    TMDBEnv env;
    env.fake.SetFailure("/movie/550", c.failure);
    auto movie = env.client.loadMovieDetails(Request(), 550);
    ASSERT_FALSE(movie.has_value());
    EXPECT_EQ(movie.error().message(), c.message);
    // The 429, the 500 and the 502 say that TMDB cannot serve now; the 404 and the 401 do not,
    // though all five fail the load.
    EXPECT_EQ(movie.error().Is(http::client::kErrServiceUnavailable), c.unavailable) << c.message;
    messages.push_back(movie.error().message());
  }
  {
    TMDBEnv env;
    env.fake.SetFailure("/movie/550", TMDBFailure::kMalformedJSON);
    auto movie = env.client.loadMovieDetails(Request(), 550);
    ASSERT_FALSE(movie.has_value());
    // Just the start is compared, because what follows is the decoder's own account of the bad
    // data.
    EXPECT_TRUE(movie.error().message().starts_with(
        "tmdb movie get detail failed: TMDB's answer to this request could not be used: could not decode the data: "))
        << movie.error().message();
    messages.push_back(movie.error().message());
  }
  {
    // The client gives up after 500 ms while the answer takes 2 s, so the deadline surely comes
    // first.
    TMDBEnv env(500ms);
    env.fake.SetDelay("/movie/550", 2s);
    auto movie = env.client.loadMovieDetails(Request(), 550);
    ASSERT_FALSE(movie.has_value());
    EXPECT_TRUE(movie.error().Is(util::kErrDeadlineExceeded));
    // The address is given without its query, since the query is where the key would show.
    EXPECT_EQ(movie.error().message(),
              "tmdb movie get detail failed: GET " + env.fake.BaseURL() + "/movie/550: context deadline exceeded");
    messages.push_back(movie.error().message());
  }
  {
    std::string base;
    {
      // The fake lives just long enough to lend its address. After this scope nothing serves
      // there, so the request fails before any answer comes.
      FakeTMDB gone;
      base = gone.BaseURL();
    }
    // TMDBEnv would point the client at its own running fake, so folder and client are set up by
    // hand here.
    testsupport::TempDir dir;
    setenv("ZEQ_MOVIE_TMDB_CACHE_DIR", dir.path().c_str(), 1);
    auto client = NewClientWithConfig(FakeTMDB::kAPIKey, "zh-CN", base, 2s);
    ASSERT_TRUE(client.has_value());
    auto movie = client->loadMovieDetails(Request(), 550);
    ASSERT_FALSE(movie.has_value());
    EXPECT_TRUE(movie.error().message().starts_with("tmdb movie get detail failed: GET " + base + "/movie/550: "));
    EXPECT_TRUE(movie.error().Is(http::client::kErrTransport)) << movie.error().message();
    messages.push_back(movie.error().message());
  }
  for (const std::string& message : messages) {
    EXPECT_EQ(message.find(FakeTMDB::kAPIKey), std::string::npos) << message;
    // Looking for the parameter name as well catches a query that slipped into a message with its
    // key altered or cut.
    EXPECT_EQ(message.find("api_key"), std::string::npos) << message;
  }
  bool page_logged = false;
  for (const logging::Record& record : capture->records()) {
    EXPECT_EQ(record.message.find(FakeTMDB::kAPIKey), std::string::npos) << record.message;
    // Finding the page of the 500 answer shows that it was logged, and also that the hook received
    // records at all; without that, the search for the key could pass on an empty list.
    page_logged |= record.message.find("<h1>500 Internal Server Error</h1>") != std::string::npos;
  }
  EXPECT_TRUE(page_logged);
}

TEST(WebAPITest, TheKeyIsRedactedAsItIsAndAsAQueryCarriesIt) {
  struct Case {
    const char* key;
    const char* text;
    const char* want;
  } cases[] = {
      {"k3y/Se+c ret", "GET /3/search?api_key=k3y%2FSe%2Bc%20ret&query=x", "GET /3/search?api_key=<redacted>&query=x"},
      {"k3y/Se+c ret", "api_key=k3y%2fSe%2bc%20ret", "api_key=<redacted>"},
      {"k3y/Se+c ret", "key: k3y/Se+c ret.", "key: <redacted>."},
      {"plain", "plain and plain", "<redacted> and <redacted>"},
      {"plain", "Plain", "Plain"},
      {"", "nothing to hide", "nothing to hide"},
  };
  // A key is found as it stands and percent-encoded, with hex digits in either case: "/" may
  // appear as %2F or %2f. Every occurrence is replaced, but letter case in the key itself counts,
  // so "Plain" stays when the key is "plain".
  for (const Case& c : cases) EXPECT_EQ(webapi::ErrorText(c.key).Redact(c.text), c.want) << c.key << " " << c.text;
}

}  // namespace webapi_test_cc
}  // namespace
}  // namespace mediameta::tmdb
