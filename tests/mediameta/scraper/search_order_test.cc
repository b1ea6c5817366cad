/*
 * Runs title searches against a fake TMDB and checks which candidates are fetched, in what order,
 * and what ends the search. Each test sets up an environment, replaces some of the fake's answers,
 * extracts or diagnoses one file, then inspects both the result and the requests the fake
 * recorded. Answers must be in place before the extraction, and a request that was not made
 * matters as much as one that was. A search without a match is still a successful result; only
 * failures that end the search give an error.
 */
#include <gtest/gtest.h>

#include "mediameta/parse_path.h"
#include "mediameta/scraper/provider_env.h"
#include "mediameta/scraper/search_execution.h"
#include "mediameta/tmdb/tmdb_env.h"
#include "support/background.h"

namespace mediameta {
namespace {
namespace search_order_test_cc {

using testsupport::TMDBFailure;
using testsupport::TMDBMatch;

using testsupport::kBg;
const char kEpisode[] = "/lib/Game.of.Thrones.S01E02.mkv";

struct Entry {
  int id;
  std::string title;
  std::string date;
};

std::string SearchAnswer(const std::string& kind, const std::vector<Entry>& entries) {
  // TMDB names these fields differently for films and series; any kind other than "movie" gets the
  // series keys.
  const char* title_key = kind == "movie" ? "title" : "name";
  const char* date_key = kind == "movie" ? "release_date" : "first_air_date";
  util::Json results = util::Json::array();
  for (const Entry& e : entries) {
    // Equal popularity and vote counts leave only position, title and date to set the entries
    // apart.
    results.push_back({{"id", e.id}, {title_key, e.title}, {date_key, e.date}, {"popularity", 1.0}, {"vote_count", 1}});
  }
  return util::DumpJson(
      util::Json{{"page", 1}, {"total_pages", 1}, {"total_results", entries.size()}, {"results", results}});
}

void FailSeries(testsupport::FakeTMDB& fake, int id, TMDBFailure failure) {
  std::string series = "/tv/" + std::to_string(id);
  // Season 1 and episode 2 fit kEpisode, so the fetch fails at series, season and episode level
  // alike. A test with another episode needs other paths here.
  for (const std::string& path : {series, series + "/season/1", series + "/season/1/episode/2"}) {
    fake.SetFailure(path, failure);
  }
}

bool Requested(const testsupport::FakeTMDB& fake, int id) {
  std::string prefix = "/tv/" + std::to_string(id);
  for (const testsupport::TMDBRequest& r : fake.Requests()) {
    // The slash keeps ids apart that share leading digits: 77 matches "/tv/77" and
    // "/tv/77/credits" but not "/tv/770".
    if (r.path == prefix || r.path.starts_with(prefix + "/")) return true;
  }
  return false;
}

// A 429 or 500 on series 1399 says nothing about whether it exists, so the search stops with an
// error and 77 is never requested. A not-found answer lets the next candidate stand in, but only
// if it passes on its own score: the exact title does, the "Lego" one is turned down without a
// fetch.
TEST(SearchOrderTest, SeriesFetchFailuresEndTheSearchUnlessNotFound) {
  // Ranks 0 and 1 with exact titles score 40 and 36; "… Lego" only 24.
  const std::string exact_second = SearchAnswer("tv", {{1399, "Game of Thrones", ""}, {77, "Game of Thrones", ""}});
  const std::string weak_second = SearchAnswer("tv", {{1399, "Game of Thrones", ""}, {77, "Game of Thrones Lego", ""}});
  struct Case {
    const char* name;
    // A reference to one of the two strings above, which must therefore outlive the table.
    const std::string& search;
    TMDBFailure failure;
    // Separate from matched: a row with both false expects a successful result that names no
    // series.
    bool error;
    bool second_fetched;
    bool matched;
  } cases[] = {
      {"429 on the best series", exact_second, TMDBFailure::kTooManyRequests, true, false, false},
      {"500 on the best series", exact_second, TMDBFailure::kServerErrorHTML, true, false, false},
      {"not found, second series passes alone", exact_second, TMDBFailure::kNotFound, false, true, true},
      {"not found, second series below the threshold", weak_second, TMDBFailure::kNotFound, false, false, false},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    env.fake.SetJSON("/search/tv", c.search);
    FailSeries(env.fake, 1399, c.failure);
    // The second series is known to TMDB only as a whole: a virtual episode.
    env.fake.SetJSON("/tv/77", R"({"id":77,"name":"Game of Thrones","first_air_date":"2012-01-01"})");
    env.fake.SetJSON("/tv/77/credits", R"({"id":77,"cast":[],"crew":[]})");
    auto got = env.provider->ExtractByFile(kBg, kEpisode, Probe(3000));
    // Checked ahead of the error branch, so that it also covers the rows that end in an error.
    EXPECT_EQ(Requested(env.fake, 77), c.second_fetched) << c.name;
    if (c.error) {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_NE(got.error().message().find("fetch tv episode metadata failed after trying"), std::string::npos)
          << got.error().message();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(got->Matched, c.matched) << c.name;
    if (c.matched) {
      EXPECT_EQ(got->TV->TMDBSeriesID, "77");
      const PostMatchDecision& post = *got->Decision->PostMatch;
      EXPECT_TRUE(post.Accepted);
      EXPECT_EQ(post.CandidateID, "77");
      EXPECT_GE(post.Score, post.Threshold);
    } else {
      // An unmatched file still gets metadata, of the plain "video" kind.
      EXPECT_EQ(got->Kind, "video") << c.name;
    }
  }
}

// The fake's default answers apply here, and any request for another series would break the loop's
// check.
TEST(SearchOrderTest, LoneSeriesCandidateIsTheOnlyFetch) {
  ProviderEnv env;
  auto got = env.provider->ExtractByFile(kBg, kEpisode, Probe(3000));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->TV->TMDBSeriesID, "1399");
  EXPECT_EQ(got->Decision->PostMatch->Candidates.size(), 1u);
  for (const testsupport::TMDBRequest& r : env.fake.Requests()) {
    EXPECT_TRUE(r.path.starts_with("/search/") || r.path.starts_with("/tv/1399")) << r.path;
  }
}

// Both rows carry the folder year 2011 and differ in the season, so the season decides whether the
// year is sent to TMDB.
TEST(SearchOrderTest, SeriesYearFilterOnlyBelowSeasonTwo) {
  struct Case {
    const char* path;
    const char* year;  // nullptr: no year filter
  } cases[] = {
      {"/lib/Game of Thrones (2011)/Season 1/Game.of.Thrones.S01E02.mkv", "2011"},
      {"/lib/Game of Thrones (2011)/Season 3/Game.of.Thrones.S03E02.mkv", nullptr},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    // Dropping the five characters of "/lib/" leaves a path relative to the library, beginning
    // with "Game of Thrones (2011)".
    util::Context ctx = WithParsePath(kBg, std::string(c.path).substr(5));
    (void)env.provider->ExtractByFile(ctx, c.path, Probe(3000));
    auto searches = env.fake.Requests("/search/tv");
    ASSERT_FALSE(searches.empty()) << c.path;
    // Only the first search is looked at; the test makes no claim about later ones.
    auto year = searches[0].query.find("first_air_date_year");
    if (c.year) {
      ASSERT_NE(year, searches[0].query.end()) << c.path;
      EXPECT_EQ(year->second, c.year);
    } else {
      EXPECT_EQ(year, searches[0].query.end()) << c.path;
    }
  }
}

// The file lasts 116 * 60 = 6960 seconds. The short's 12 minutes give 720 and it is rejected
// despite equal name and year; the feature's 116 give 6960 and it is accepted.
TEST(SearchOrderTest, FilmRuntimeIsCheckedBeforeTheFetch) {
  struct Case {
    const char* name;
    int runtime_minutes;
    bool matched;
  } cases[] = {
      {"a 12-minute short of the same name and year", 12, false},
      {"the feature", 116, true},
  };
  for (const Case& c : cases) {
    ProviderEnv env;
    env.fake.SetJSON("/search/movie", SearchAnswer("movie", {{901, "Arrival", "2015-05-01"}}));
    // The search answer has no runtime, so the candidate's duration can only come from this body.
    env.fake.SetJSON(
        "/movie/901",
        util::DumpJson(util::Json{
            {"id", 901}, {"title", "Arrival"}, {"release_date", "2015-05-01"}, {"runtime", c.runtime_minutes}}));
    env.fake.SetJSON("/movie/901/alternative_titles", R"({"id":901,"titles":[]})");
    env.fake.SetJSON("/movie/901/translations", R"({"id":901,"translations":[]})");
    env.fake.SetJSON("/movie/901/credits", R"({"id":901,"cast":[],"crew":[]})");
    auto got = env.provider->ExtractByFile(kBg, "/lib/Arrival (2015).mkv", Probe(116 * 60));
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(got->Matched, c.matched) << c.name;
    ASSERT_TRUE(got->Decision->PostMatch.has_value()) << c.name;
    const PostMatchDecision& post = *got->Decision->PostMatch;
    EXPECT_EQ(post.Accepted, c.matched) << c.name;
    ASSERT_FALSE(post.Candidates.empty());
    // The duration is recorded in the decision for a rejected candidate too.
    EXPECT_EQ(post.Candidates[0].DurationSecond, c.runtime_minutes * 60) << c.name;
  }
}

// Unlike a series, a film whose details are not found does not give way to the next candidate: 551
// is never requested, and the search goes on with the next title.
TEST(SearchOrderTest, AcceptedFilmWhoseFetchFailsMovesToTheNextTitle) {
  ProviderEnv env;
  // Two films of the same name; the first is accepted, its details fail.
  env.fake.SetJSON("/search/movie",
                   SearchAnswer("movie", {{550, "Fight Club", "1999-10-15"}, {551, "Fight Club", "1980-01-01"}}),
                   TMDBMatch{.query = "Fight Club"});
  env.fake.SetFailure("/movie/550", TMDBFailure::kNotFound);
  // The folder name supplies the second title, used once "Fight Club" has led nowhere.
  util::Context ctx = WithParsePath(kBg, "搏击俱乐部/Fight Club (1999).mkv");
  auto got = env.provider->ExtractByFile(ctx, "/lib/Fight Club (1999).mkv", Probe(139 * 60));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_TRUE(env.fake.Requests("/movie/551").empty());
  auto searches = env.fake.Requests("/search/movie");
  ASSERT_EQ(searches.size(), 2u);
  EXPECT_EQ(searches[1].query.at("query"), "搏击俱乐部");
}

// Calls the search directly with empty parse results. The list of tried titles in the message
// stays empty, the cause can still be matched through the wrapping error, and no request goes out.
TEST(SearchOrderTest, NoTitleAtAllIsUnmatched) {
  tmdb::TMDBEnv env;
  scraper::PostMatchScorer scorer;
  scraper::searchExecution search(env.client, scorer);
  auto got = search.searchMovieOrTV(scraper::newScrapeRequest(kBg, {}), {}, {}, Probe(7000));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().error.message(), "fetch metadata failed after trying []: no movie search title");
  EXPECT_TRUE(got.error().error.Is(scraper::errNoMovieSearchTitle));
  EXPECT_TRUE(env.fake.Requests().empty());
}

TEST(SearchOrderTest, NotFoundThenRejectedLoneCandidate) {
  ProviderEnv env;
  // The first title finds nothing, the second title's only candidate scores 24.
  env.fake.SetJSON("/search/movie", SearchAnswer("movie", {}), TMDBMatch{.query = "Fight Club"});
  env.fake.SetJSON("/search/movie", SearchAnswer("movie", {{77, "Heat Club", ""}}), TMDBMatch{.query = "搏击俱乐部"});
  util::Context ctx = WithParsePath(kBg, "搏击俱乐部/Fight Club (1999).mkv");
  auto diagnosis = env.provider->DiagnoseByFile(ctx, "/lib/Fight Club (1999).mkv", Probe(139 * 60));
  ASSERT_TRUE(diagnosis.has_value());
  // Turning a candidate down is a normal outcome, so the diagnosis carries no error, yet the
  // decision still names the rejected candidate.
  EXPECT_TRUE(diagnosis->Error.empty()) << diagnosis->Error;
  const PostMatchDecision& post = *diagnosis->Metadata.Decision->PostMatch;
  EXPECT_FALSE(post.Accepted);
  EXPECT_EQ(post.CandidateID, "77");
  // With no runner-up to subtract, the gap equals the whole score.
  EXPECT_EQ(post.ScoreGap, post.Score);
}

}  // namespace search_order_test_cc
}  // namespace
}  // namespace mediameta
