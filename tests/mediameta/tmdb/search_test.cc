/*
 * Runs title searches against a fake TMDB and checks how the client pages through results, fills a
 * candidate and reports an empty or failed search. Each test sets the answers it needs by path,
 * and where needed by page or year, calls the client, then reads back the requests the fake
 * recorded. Those requests matter as much as the results, since they show where the client stopped
 * asking.
 */
#include <gtest/gtest.h>

#include "mediameta/tmdb/tmdb_env.h"
#include "support/background.h"

namespace mediameta::tmdb {
namespace {
namespace search_test_cc {

using testsupport::FakeSearchPage;
using testsupport::kBg;
using testsupport::TMDBFailure;

// Pages of 20 results each, ids counting on from page to page.
void ServePages(testsupport::FakeTMDB& fake, const std::string& kind, int pages, int total_pages) {
  // The last argument of the page is its first id: page 2 starts at (2 - 1) * 20 + 1 = 21. Ids so
  // run from 1 without a gap, and a candidate's id is its rank plus one.
  for (int page = 1; page <= pages; ++page) {
    fake.SetJSON("/search/" + kind, FakeSearchPage(kind, page, 20, total_pages, (page - 1) * 20 + 1), {.page = page});
  }
}

// Gives the page numbers in the order the requests arrived, as the text the query carried.
std::vector<std::string> Pages(const testsupport::FakeTMDB& fake, const std::string& path) {
  std::vector<std::string> pages;
  for (const auto& r : fake.Requests(path)) pages.push_back(r.query.at("page"));
  return pages;
}

TEST(SearchTest, LimitsAcrossPages) {
  TMDBEnv env;
  ServePages(env.fake, "tv", 3, 3);
  ServePages(env.fake, "movie", 3, 3);
  auto series = env.client.SearchTVCandidates(kBg, "Foo", 0);
  ASSERT_TRUE(series.has_value()) << series.error().message();
  // With no limit given a TV search keeps 30 candidates: all 20 of page 1 and 10 of page 2. Page 3
  // exists but must not be asked for.
  ASSERT_EQ(series->size(), 30u);
  // Ranks start at 0 and count on across the page border instead of restarting on page 2.
  for (int i = 0; i < 30; ++i) EXPECT_EQ((*series)[i].Rank, i);
  EXPECT_EQ((*series)[29].ID, "30");
  EXPECT_EQ((*series)[0].Kind, "tv");
  EXPECT_EQ(Pages(env.fake, "/search/tv"), (std::vector<std::string>{"1", "2"}));

  // The limit for films is 20, which page 1 fills exactly, so one request is enough although three
  // pages are announced. The recorded pages are compared before the next film search adds its own.
  auto films = env.client.SearchMovieCandidates(kBg, "Foo", 0);
  ASSERT_TRUE(films.has_value());
  EXPECT_EQ(films->size(), 20u);
  EXPECT_EQ(Pages(env.fake, "/search/movie"), std::vector<std::string>{"1"});

  auto five = env.client.SearchMovieCandidates(kBg, "Bar", 0, {WithSearchCandidateLimit(5)});
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(five->size(), 5u);
}

TEST(SearchTest, CandidateFields) {
  TMDBEnv env;
  auto films = env.client.SearchMovieCandidates(kBg, "Fight Club", 0);
  ASSERT_TRUE(films.has_value()) << films.error().message();
  ASSERT_EQ(films->size(), 2u);
  const SearchCandidate& first = (*films)[0];
  EXPECT_EQ(first.ID, "550");
  EXPECT_EQ(first.Kind, "movie");
  EXPECT_EQ(first.ReleaseDate, "1999-10-15");
  EXPECT_EQ(first.ProductionYear, 1999);
  // The score passes through single precision before it is widened, so it equals 61.416f and not
  // the double 61.416.
  EXPECT_EQ(first.Popularity, static_cast<double>(61.416f));
  EXPECT_EQ(first.PosterURL, "https://image.tmdb.org/t/p/original/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg");
  // Here the URL has to be empty, not the image prefix with nothing after it, and an unknown year
  // is 0.
  EXPECT_EQ((*films)[1].PosterURL, "");
  EXPECT_EQ((*films)[1].BackdropURL, "");
  EXPECT_EQ((*films)[1].ProductionYear, 0);
  EXPECT_EQ(env.fake.Requests("/search/movie").size(), 1u);  // total_pages 1

  // The year travels as first_air_date_year for series, but as year for films.
  auto series = env.client.SearchTVCandidates(kBg, "Game of Thrones", 2011);
  ASSERT_TRUE(series.has_value());
  EXPECT_EQ((*series)[0].Title, "Game of Thrones");
  EXPECT_EQ(env.fake.Requests("/search/tv")[0].query.at("first_air_date_year"), "2011");
}

TEST(SearchTest, EmptyFirstPageRetriesWithoutYear) {
  TMDBEnv env;
  std::string empty = FakeSearchPage("movie", 1, 0, 0, 1);
  // The answer without a filter serves any film search; the one set next takes over only for
  // requests with year 2020.
  env.fake.SetJSON("/search/movie", FakeSearchPage("movie", 1, 3, 1, 1));
  env.fake.SetJSON("/search/movie", empty, {.year = 2020});
  auto found = env.client.SearchMovieCandidates(kBg, "Foo", 2020);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->size(), 3u);
  auto requests = env.fake.Requests("/search/movie");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query.at("year"), "2020");
  EXPECT_FALSE(requests[1].query.contains("year"));

  // Now the search without a year finds nothing either, so the retry fails too and the error is
  // the one for films.
  env.fake.SetJSON("/search/movie", empty);
  env.fake.SetJSON("/search/tv", FakeSearchPage("tv", 1, 0, 0, 1));
  auto none = env.client.SearchMovieCandidates(kBg, "Nothing", 2020);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(none.error().Is(ErrMovieSearchNoResult));
  EXPECT_EQ(none.error().message(), "tmdb movie search no result");
  auto tv = env.client.SearchTVCandidates(kBg, "Nothing", 0);
  ASSERT_FALSE(tv.has_value());
  EXPECT_TRUE(tv.error().Is(ErrTVSearchNoResult));
  // With year 0 there is no filter to drop, so an empty page is final after one request.
  EXPECT_EQ(env.fake.Requests("/search/tv").size(), 1u);
}

TEST(SearchTest, PagesWithoutTotalAndFailingPages) {
  TMDBEnv env;
  // A total of 0 pages does not end the search: 7 results are under the limit, so page 2 is asked
  // for, and its being empty ends it.
  env.fake.SetJSON("/search/movie", FakeSearchPage("movie", 1, 7, 0, 1), {.page = 1});
  env.fake.SetJSON("/search/movie", FakeSearchPage("movie", 2, 0, 0, 8), {.page = 2});
  auto found = env.client.SearchMovieCandidates(kBg, "Foo", 0);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 7u);
  EXPECT_EQ(Pages(env.fake, "/search/movie"), (std::vector<std::string>{"1", "2"}));

  // Page 1 gives 20 of the 30 wanted. When page 2 then fails, the whole search fails and those 20
  // are not returned.
  env.fake.SetJSON("/search/tv", FakeSearchPage("tv", 1, 20, 3, 1), {.page = 1});
  env.fake.SetFailure("/search/tv", TMDBFailure::kTooManyRequests, {.page = 2});
  auto failed = env.client.SearchTVCandidates(kBg, "Foo", 0);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message().starts_with("tmdb tv search failed: code: 25"));
}

TEST(SearchTest, SearchInfoWrappers) {
  TMDBEnv env;
  auto movie = env.client.SearchMovieInfo(kBg, "Fight Club", 0);
  ASSERT_TRUE(movie.has_value()) << movie.error().message();
  EXPECT_EQ(movie->Movie->TMDBID, "550");
  auto series = env.client.SearchTVInfo(kBg, "Game of Thrones", 0);
  ASSERT_TRUE(series.has_value()) << series.error().message();
  EXPECT_EQ(series->TV->TMDBID, "1399");
  auto episode = env.client.SearchTVEpisodeInfo(kBg, "Game of Thrones", 0, 1, 2);
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  EXPECT_EQ(episode->TV->TMDBEpisodeID, "63057");
  // The arguments after the title are year, then season: it is the season 0 that is refused.
  auto bad = env.client.SearchTVSeasonInfo(kBg, "Game of Thrones", 0, 0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid season number: 0");
}

TEST(SearchCandidateTest, TitleVariants) {
  SearchCandidate c;
  c.Title = "A";
  c.OriginalTitle = "A";
  // "A" is kept once though it is both title and original title, "a" stays because case counts,
  // the second "B" and the empty title are dropped.
  c.AltTitles = {"a", "B", "B", ""};
  EXPECT_EQ(c.TitleVariants(), (std::vector<std::string>{"A", "a", "B"}));
  EXPECT_TRUE(SearchCandidate{}.TitleVariants().empty());
}

}  // namespace search_test_cc
}  // namespace
}  // namespace mediameta::tmdb
