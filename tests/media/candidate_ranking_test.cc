/*
 * Pins the numbers that manual scrape ranking is built on, then the order and the search result
 * that follow from them. The first tests call the title, rank, popularity and date scores alone
 * with fixed inputs, and the ranking tests check how their sum sorts a joined list. The last test
 * drives the whole path: a stub searcher answers for films and series, the two answers are joined
 * and ranked, and errors are reported or dropped. Changing one weight can therefore break the
 * worked total and the ordering as well as its own table.
 */
#include "media/command/candidate_ranking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "media/command/candidate_search.h"

namespace media::command {
namespace {
namespace candidate_ranking_test_cc {

using mediameta::tmdb::SearchCandidate;

// Fields not set here keep their defaults, so in the ordering tests candidates differ in score by
// title and rank alone.
SearchCandidate Candidate(std::string id, std::string title, int64_t rank = 0) {
  SearchCandidate c;
  c.ID = std::move(id);
  c.Title = std::move(title);
  c.Rank = rank;
  return c;
}

std::vector<std::string> IDs(const std::vector<SearchCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& c : candidates) ids.push_back(c.ID);
  return ids;
}

TEST(ManualScrapeRankingTest, WorkedExampleScoresEachPart) {
  SearchCandidate matrix = Candidate("603", "The Matrix");
  matrix.Popularity = 50;
  matrix.VoteCount = 20000;
  matrix.ReleaseDate = "1999-03-31";
  // The parts add up as 10000 for the exact title, 600 for rank 0, 436 for popularity and votes,
  // and 80 for a full release date: 11116.
  EXPECT_EQ(ScoreManualScrapeCandidate("The Matrix", matrix), 11116);
  EXPECT_EQ(ScoreManualScrapePopularity(50, 20000), 176 + 260);
}

TEST(ManualScrapeRankingTest, NormalisedForms) {
  struct Case {
    std::string in, normalized, compact;
  } cases[] = {
      {"Spider-Man: No Way Home", "spider man no way home", "spidermannowayhome"},
      {"星际穿越（2014）", "星际穿越 2014", "星际穿越2014"},
      {"  --Ünïcode__Title!!  ", "ünïcode title", "ünïcodetitle"},
      {"?!…", "", ""},
      {"Ⅻ ½ ²", "", ""},  // number forms that are not decimal digits
  };
  for (const auto& c : cases) {
    // Each run of punctuation or spaces becomes one space, ends are trimmed and letters are
    // lowercased beyond ASCII too. The compact form is the same text without its spaces.
    EXPECT_EQ(NormalizeManualScrapeTitle(c.in), c.normalized) << c.in;
    EXPECT_EQ(CompactManualScrapeTitle(c.in), c.compact) << c.in;
  }
}

// An exact match gives 10000, a keyword inside a longer title 7600, and a title inside a longer
// keyword 5200. Otherwise the share of keyword words found decides: 4 of 5 gives 6500, 3 of 5
// gives 5200, 1 of 2 gives 3600, 1 of 5 gives 1200 and none gives -5000. A keyword with no letters
// or digits scores 0, while a usable keyword with no usable variant scores -5000.
TEST(ManualScrapeRankingTest, TitleScores) {
  struct Case {
    std::string keyword;
    std::vector<std::string> variants;
    int score;
  } cases[] = {
      {"The Matrix", {"The Matrix"}, 10000},
      {"the-matrix", {"Matrix", "The Matrix"}, 10000},  // a later variant matches
      {"matrix", {"The Matrix Reloaded"}, 7600},
      {"the matrix reloaded", {"The Matrix"}, 5200},
      {"matrix 2", {"The Matrix Reloaded"}, 3600},
      {"a b c d e", {"a b c d x"}, 6500},
      {"a b c d e", {"a b c x y"}, 5200},
      {"a b c d e", {"a x y z w"}, 1200},
      {"alpha beta", {"gamma delta"}, -5000},
      {"alpha alpha beta", {"alpha zeta"}, 5200},  // repeated keyword words count each time: 2 of 3
      {"!!!", {"The Matrix"}, 0},
      {"The Matrix", {"!!!", "···"}, -5000},
      {"The Matrix", {}, -5000},
  };
  for (const auto& c : cases) EXPECT_EQ(ScoreManualScrapeTitle(c.keyword, c.variants), c.score) << c.keyword;
}

TEST(ManualScrapeRankingTest, RankPopularityAndDateScores) {
  std::pair<int64_t, int> ranks[] = {{-3, 600}, {0, 600}, {1, 480}, {2, 360}, {3, 240}, {5, 240}, {6, 120},
                                     {10, 120}, {11, 36}, {12, 32}, {19, 4},  {20, 0},  {500, 0}};
  // Ranks of zero and below count as the best. From 11 on the score drops by 4 a rank, so 11 gives
  // 36 and 19 gives 4, and it stays at 0 from 20.
  for (auto [rank, score] : ranks) EXPECT_EQ(ScoreManualScrapeRank(rank), score) << rank;

  EXPECT_EQ(ScoreManualScrapePopularity(0, 0), 0);
  EXPECT_EQ(ScoreManualScrapePopularity(1, 1), 31 + 24);
  EXPECT_EQ(ScoreManualScrapePopularity(-7, -2), 0);
  // Popularity and votes are each capped at 260, hence 520 together. Negative values and NaN add
  // nothing, and infinity lands on the cap; converting either of those two to int directly would
  // be undefined in C++.
  EXPECT_EQ(ScoreManualScrapePopularity(1e9, 1000000), 520);
  EXPECT_EQ(ScoreManualScrapePopularity(std::nan(""), 0), 0);
  EXPECT_EQ(ScoreManualScrapePopularity(std::numeric_limits<double>::infinity(), 0), 260);

  // Spaces around the date are ignored. A full date earns 80, one without a day 40.
  EXPECT_EQ(ScoreManualScrapeDate(" 1999-03-31 ", 1999), 80);
  EXPECT_EQ(ScoreManualScrapeDate("1999-03", 1999), 40);
  EXPECT_EQ(ScoreManualScrapeDate("", 0), 0);
}

TEST(ManualScrapeRankingTest, BestTitleLeadsAndTiesKeepJoinedOrder) {
  std::vector<SearchCandidate> joined = {
      Candidate("m-sequel", "The Matrix Reloaded", 0),
      Candidate("m-exact", "The Matrix", 3),
      Candidate("m-tie", "Other", 1),
      Candidate("tv-tie", "Other", 1),
      Candidate("tv-exact", "The Matrix", 3),
  };
  auto ranked = RankManualScrapeCandidates("the matrix", joined);
  // The exact titles score 10000 + 240, ahead of the sequel's 7600 + 600 although its rank is
  // better. Equal scores need a stable sort to keep films before series.
  EXPECT_EQ(IDs(ranked), (std::vector<std::string>{"m-exact", "tv-exact", "m-sequel", "m-tie", "tv-tie"}));
  EXPECT_EQ(joined.front().ID, "m-sequel");  // the input is left as it was

  // A keyword of punctuation alone gives both titles 0, so rank decides: 600 for "a" against 360
  // for "b".
  auto by_rank = RankManualScrapeCandidates("...", {Candidate("b", "B", 2), Candidate("a", "A", 0)});
  EXPECT_EQ(IDs(by_rank), (std::vector<std::string>{"a", "b"}));
}

// Answers each kind from a fixed outcome.
class FixedSearcher : public ManualScrapeCandidateSearcher {
 public:
  util::Result<std::vector<SearchCandidate>> movies = std::vector<SearchCandidate>{};
  util::Result<std::vector<SearchCandidate>> series = std::vector<SearchCandidate>{};

  util::Result<std::vector<SearchCandidate>> SearchMovieCandidates(
      const util::Context&, const std::string&, int, const mediameta::tmdb::FetchOptions&) const override {
    return movies;
  }
  util::Result<std::vector<SearchCandidate>> SearchTVCandidates(const util::Context&, const std::string&, int,
                                                                const mediameta::tmdb::FetchOptions&) const override {
    return series;
  }
};

// An error is reported when neither kind found a candidate and at least one search failed for a
// reason other than "no result". If both failed that way, the film error wins.
TEST(ManualScrapeSearchTest, JoinsKindsAndChoosesWhichErrorToReport) {
  const util::ErrorId network{"network down"};
  const util::ErrorId tv_down{"tv down"};
  struct Case {
    std::string name;
    util::Result<std::vector<SearchCandidate>> movies, series;
    std::vector<std::string> ids;
    std::string error;
  } cases[] = {
      {"both kinds", std::vector{Candidate("m", "Other")}, std::vector{Candidate("tv", "Dune")}, {"tv", "m"}, ""},
      {"film search down, series found", util::Fail(network), std::vector{Candidate("tv", "Dune")}, {"tv"}, ""},
      {"both no result",
       util::Fail(mediameta::tmdb::ErrMovieSearchNoResult),
       util::Fail(mediameta::tmdb::ErrTVSearchNoResult),
       {},
       ""},
      {"film error first", util::Fail(network), util::Fail(tv_down), {}, "network down"},
      {"film no result, series error",
       util::Fail(mediameta::tmdb::ErrMovieSearchNoResult),
       util::Fail(tv_down),
       {},
       "tv down"},
      {"films empty, series no result",
       std::vector<SearchCandidate>{},
       util::Fail(mediameta::tmdb::ErrTVSearchNoResult),
       {},
       ""},
  };
  for (auto& c : cases) {
    FixedSearcher searcher;
    searcher.movies = c.movies;
    searcher.series = c.series;
    auto found = SearchAllManualScrapeCandidates(util::Context::Background(), searcher, "Dune", 0);
    // An empty error text marks a case that must succeed, possibly with an empty list.
    if (c.error.empty()) {
      ASSERT_TRUE(found) << c.name << ": " << found.error().message();
      EXPECT_EQ(IDs(*found), c.ids) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().message(), c.error) << c.name;
    }
  }
}

}  // namespace candidate_ranking_test_cc
}  // namespace
}  // namespace media::command
