/*
 * Pins the points by which a search candidate is ranked against a parsed file name. Titles are
 * first reduced to comparable forms; separate scorers then judge title, year, rank, popularity,
 * folder size and duration, and scoreCandidate adds their results and lists the nonzero ones as
 * reasons. The tables hold values on both sides of many limits, so a changed threshold or weight
 * fails here.
 */
#include "mediameta/scraper/candidate_reasons.h"

#include <gtest/gtest.h>

#include "mediameta/scraper/title_forms.h"

namespace mediameta::scraper {
namespace {
namespace candidate_reasons_test_cc {

tmdb::SearchCandidate Film(int64_t duration = 0) {
  return {.ID = "1", .Kind = model::kMediaKindMovie, .DurationSecond = duration};
}
tmdb::SearchCandidate Series(int64_t episodes = 0) {
  return {.ID = "2", .Kind = model::kMediaKindTV, .SeasonEpisodeCount = episodes};
}

TEST(TitleFormsTest, ExactAndMatchForms) {
  // The exact form lowers case and turns punctuation into single spaces. The match form also drops
  // "the", "a" and "an" but keeps "of", so a title made only of articles becomes empty.
  struct Case {
    const char* in;
    const char* exact;
    const char* match;
  } cases[] = {
      {"Spider-Man: No Way Home", "spider man no way home", "spider man no way home"},
      {"  The Lord of the Rings ", "the lord of the rings", "lord of rings"},
      {"The A an", "the a an", ""},
      {"...!!", "", ""},
      {"流浪 地球", "流浪 地球", "流浪 地球"},
      {"Amélie (2001)", "amélie 2001", "amélie 2001"},
      {"ÉTÉ", "été", "été"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeTitleForExactMatch(c.in), c.exact) << c.in;
    EXPECT_EQ(normalizeMatchTitle(c.in), c.match) << c.in;
  }
  // The character ½ lies outside ASCII but is no letter and does not count; é does.
  EXPECT_TRUE(isASCIIText("123 abc ½"));
  EXPECT_FALSE(isASCIIText("amélie"));
  // Two of three tokens are shared, and 200 / 3 is cut to 66. In the next line both copies of "a"
  // match the single one, which again gives two of three.
  EXPECT_EQ(tokenOverlapScore("a b c", "c a x"), 66);
  EXPECT_EQ(tokenOverlapScore("a a b", "a"), 66);
}

TEST(TitleFormsTest, ExactTitleMatch) {
  // Articles and spaces may differ. "The" has an empty match form, so its exact form decides: it
  // equals "the" but not "A". A title of punctuation alone has nothing to compare and does not
  // match.
  struct Case {
    const char* search;
    std::vector<std::string> variants;
    bool exact;
  } cases[] = {
      {"The Matrix", {"Matrix"}, true},
      {"流浪 地球", {"流浪地球"}, true},
      {"The", {"the"}, true},
      {"The", {"A"}, false},
      {"!!!", {"!!!"}, false},
      {"Avatar", {"Avatar: The Way of Water"}, false},
      {"Heat", {"Other", "HEAT"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(hasExactTitleMatch(c.search, c.variants), c.exact) << c.search;
}

TEST(CandidateReasonsTest, TitleSimilarity) {
  // For five-word titles the share of common words sets the level: four of five give 24, three
  // give 16, two give 8 and one gives -10. A search title with no usable words scores 0 instead of
  // the penalty, as it says nothing about the candidate.
  struct Case {
    const char* search;
    std::vector<std::string> variants;
    int score;
  } cases[] = {
      {"The Matrix", {"Matrix"}, 24},
      {"流浪 地球", {"流浪地球"}, 30},
      {"Avatar", {"Avatar: The Way of Water"}, 18},
      {"Matrix", {"The Matrix", "Matrix"}, 24},  // the first variant that reaches a level decides
      {"!!!", {"!!!"}, 0},
      {"The A", {"the a"}, 0},
      {"流浪地球", {"The Wandering Earth"}, 8},  // cross-language
      {"One Two Three Four Five", {"one two three four x"}, 24},
      {"One Two Three Four Five", {"one two three x y"}, 16},
      {"One Two Three Four Five", {"one two x y z"}, 8},
      {"One Two Three Four Five", {"one x y z w"}, -10},
      {"Foo", {}, -10},
      {"Foo", {"...", "The"}, -10},  // skipped and empty match forms contribute nothing
  };
  for (const Case& c : cases) EXPECT_EQ(scoreTitleSimilarity(c.search, c.variants), c.score) << c.search;
}

TEST(CandidateReasonsTest, YearMatch) {
  // Production years 0, 1, 2 and 4 apart give 15, 8, 3 and -10. Release years can soften the
  // penalty: 2011 against 2010 lifts -10 to 4, and even a distant one lifts it to 0. For season 3
  // an earlier series start costs nothing, since later seasons air later, but a start after the
  // file's year does. An unknown file year gives 0.
  struct Case {
    int64_t year, season, production;
    std::vector<int64_t> releases;
    int score;
  } cases[] = {
      {2010, 1, 2010, {}, 15},    {2010, 0, 2011, {}, 8},     {2010, 1, 2012, {}, 3},      {2010, 1, 2014, {}, -10},
      {2010, 1, 2014, {2011}, 4}, {2010, 1, 2014, {1990}, 0}, {2016, 3, 2014, {}, 0},      {2016, 3, 2018, {}, -10},
      {0, 1, 2014, {}, 0},        {2010, 1, 0, {2010}, 8},    {2010, 1, 2010, {2010}, 15},
  };
  for (const Case& c : cases) {
    model::ParseInfoCore parse{.Year = c.year, .Season = c.season};
    tmdb::SearchCandidate candidate{.ProductionYear = c.production, .ReleaseYears = c.releases};
    EXPECT_EQ(scoreCandidateYearMatch(parse, candidate), c.score) << c.year << " " << c.production;
  }
}

TEST(CandidateReasonsTest, GenericRankFolderPopularityAndDurations) {
  // The search title triggers the penalty: a generic one costs 12 against an equal title and 8
  // against a longer one, while a generic candidate alone costs nothing.
  EXPECT_EQ(scoreGenericTitlePenalty(" Sample ", "sample"), -12);
  EXPECT_EQ(scoreGenericTitlePenalty("Sample", "Sample Heist"), -8);
  EXPECT_EQ(scoreGenericTitlePenalty("Heist", "sample"), 0);

  // The arguments are rank, title score and year score. With a title score of 30 and a year score
  // of 8 or more, rank adds at most 2; if either is weaker, the first places get 10, 6 and 3.
  EXPECT_EQ(scoreCandidateRankWithContext(0, 30, 15), 2);
  EXPECT_EQ(scoreCandidateRankWithContext(1, 30, 8), 1);
  EXPECT_EQ(scoreCandidateRankWithContext(2, 30, 8), 0);
  EXPECT_EQ(scoreCandidateRankWithContext(0, 30, 3), 10);
  EXPECT_EQ(scoreCandidateRankWithContext(1, 24, 15), 6);
  EXPECT_EQ(scoreCandidateRankWithContext(2, 24, 15), 3);
  EXPECT_EQ(scoreCandidateRankWithContext(3, 24, 15), 0);

  // Seven episodes are fewer than half of 15 videos and cost 12; eight are not. A folder of 14 is
  // too small to judge, and zero episodes means the count is unknown.
  EXPECT_EQ(scoreDirectoryVideoCountConflict(Series(7), 15), -12);
  EXPECT_EQ(scoreDirectoryVideoCountConflict(Series(8), 15), 0);
  EXPECT_EQ(scoreDirectoryVideoCountConflict(Series(0), 40), 0);
  EXPECT_EQ(scoreDirectoryVideoCountConflict(Series(2), 14), 0);
  EXPECT_EQ(scoreDirectoryVideoCountConflict(Film(), 40), 0);

  tmdb::SearchCandidate popular{.Popularity = 50.0};
  tmdb::SearchCandidate voted{.VoteCount = 200};
  tmdb::SearchCandidate obscure{.Popularity = 9.9, .VoteCount = 199};
  EXPECT_EQ(scorePopularity(popular), 4);
  EXPECT_EQ(scorePopularity(voted), 2);
  EXPECT_EQ(scorePopularity(obscure), 0);

  // The gaps are 180, 480, 900, 1800 and 2700 seconds. A zero on either side means unknown and
  // gives 0.
  struct Case {
    int64_t probe, runtime;
    int match;
  } durations[] = {{7200, 7380, 8},  {7200, 7680, 5}, {7200, 8100, 2}, {7200, 9000, 0},
                   {7200, 9900, -4}, {0, 7200, 0},    {7200, 0, 0}};
  for (const Case& c : durations) EXPECT_EQ(scoreMovieDurationMatch(c.probe, Film(c.runtime)), c.match) << c.runtime;
  EXPECT_EQ(scoreMovieDurationMatch(7200, {.Kind = model::kMediaKindTV, .DurationSecond = 7200}), 0);

  // A 25-second file counts more against a film than against a series. The penalty ends at 120
  // seconds, and 0 is an unknown length.
  EXPECT_EQ(scoreDurationConflict(25, Film()), -6);
  EXPECT_EQ(scoreDurationConflict(25, Series()), -2);
  EXPECT_EQ(scoreDurationConflict(119, Film()), -2);
  EXPECT_EQ(scoreDurationConflict(0, Film()), 0);
  EXPECT_EQ(scoreDurationConflict(120, Film()), 0);
}

TEST(CandidateReasonsTest, ReasonsInTableOrderWithoutZeros) {
  PostMatchScoreInput input{.SearchTitle = "Sample",
                            .Parse = {.Year = 2010},
                            .Video = {.DurationSecond = 25},
                            .DirectoryVideo = {.TotalVideoCount = 20}};
  tmdb::SearchCandidate candidate{.ID = "9",
                                  .Kind = model::kMediaKindMovie,
                                  .Rank = 1,
                                  .Title = "Sample",
                                  .ProductionYear = 2010,
                                  .DurationSecond = 100,
                                  .Popularity = 60};
  CandidateScoreResult result = scoreCandidate(input, candidate);
  // The order is part of the comparison. The points add up as 30 + 15 - 12 + 1 + 4 + 8 - 6 = 40;
  // the folder rule gives 0 for a film and so is not listed.
  std::vector<ScoreReason> want{{"title_similarity", 30}, {"year_match", 15}, {"generic_title_penalty", -12},
                                {"candidate_rank", 1},    {"popularity", 4},  {"duration_match", 8},
                                {"duration_conflict", -6}};
  EXPECT_EQ(result.Reasons, want);
  EXPECT_EQ(result.Score, 40);
  EXPECT_EQ(result.Candidate.ID, "9");
}

}  // namespace candidate_reasons_test_cc
}  // namespace
}  // namespace mediameta::scraper
