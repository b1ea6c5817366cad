/*
 * Follows a list of TMDB candidates from scoring to the decision to accept one. The scorer ranks
 * the candidates and fills a decision with the best, the runner-up, the threshold and the lead
 * required between them. The acceptance policies lower that lead when title, year, running time or
 * episode facts support the best candidate. If the decision is still a refusal, the enrichment
 * trigger tells whether fetching more about the candidates is worthwhile. Scores are worked out by
 * hand in the cases, so a change of weights shows up here.
 */
#include "mediameta/scraper/post_match_scorer.h"

#include <gtest/gtest.h>

#include "mediameta/scraper/acceptance_policy.h"
#include "mediameta/scraper/enrichment_triggers.h"

namespace mediameta::scraper {
namespace {
namespace post_match_scorer_test_cc {

// Year and duration default to 0, which stands for unknown, so a case names just the facts it
// depends on.
tmdb::SearchCandidate Candidate(std::string id, model::MediaKind kind, int64_t rank, std::string title,
                                int64_t year = 0, int64_t duration = 0) {
  return {.ID = std::move(id),
          .Kind = std::move(kind),
          .Rank = rank,
          .Title = std::move(title),
          .ProductionYear = year,
          .DurationSecond = duration};
}

// Builds a scored result without running the scorer, so that the score and its reasons can be set
// independently of each other.
CandidateScoreResult Result(model::MediaKind kind, int score, std::vector<ScoreReason> reasons, int64_t rank = 0) {
  return {.Candidate = {.ID = "x", .Kind = std::move(kind), .Rank = rank}, .Score = score, .Reasons = reasons};
}

TEST(PostMatchScorerTest, EmptyListAndDefaults) {
  // A threshold of 0 and a gap of -1 must fall back to the defaults 25 and 6. A gap of 0 is not
  // covered here.
  for (PostMatchScorer scorer : {PostMatchScorer{25, 6}, PostMatchScorer{0, -1}}) {
    PostMatchDecision d = scorer.ScoreMovieCandidates({.SearchTitle = "x"}, {});
    EXPECT_FALSE(d.Accepted);
    EXPECT_EQ(d.Threshold, 25);
    EXPECT_EQ(d.MinGap, 6);
    EXPECT_FALSE(d.Best.has_value());
    EXPECT_FALSE(d.SecondBest.has_value());
    EXPECT_TRUE(d.Ranked.empty());
  }
}

TEST(PostMatchScorerTest, SingleCandidateAcceptedWhateverTheLead) {
  PostMatchScorer scorer;
  // title 24 + rank 10 = 34
  std::vector<tmdb::SearchCandidate> one{Candidate("1", model::kMediaKindTV, 0, "Matrix")};
  for (bool tv : {false, true}) {
    // The leading article costs points: "The Matrix" against "Matrix" scores 24, where an exact
    // title scores 30. Together with the rank the total of 34 is above the threshold of 25.
    PostMatchScoreInput input{.SearchTitle = "The Matrix"};
    PostMatchDecision d = tv ? scorer.ScoreTVCandidates(input, one) : scorer.ScoreMovieCandidates(input, one);
    EXPECT_TRUE(d.Accepted);
    EXPECT_EQ(d.Best->Score, 34);
    EXPECT_FALSE(d.SecondBest.has_value());
  }
}

TEST(PostMatchScorerTest, StableRankingAndGap) {
  PostMatchScorer scorer;
  // Both score title 30; ranks 0 and 1 give 10 and 6 -> 40 and 36.
  std::vector<tmdb::SearchCandidate> list{
      Candidate("a", model::kMediaKindTV, 0, "Heat"), Candidate("b", model::kMediaKindTV, 1, "Heat"),
      Candidate("c", model::kMediaKindTV, 5, "Heat"), Candidate("d", model::kMediaKindTV, 6, "Heat")};
  // Ranks 5 and 6 earn the same points, so c and d tie and their order shows whether the sort is
  // stable.
  PostMatchDecision d = scorer.ScoreTVCandidates({.SearchTitle = "Heat"}, list);
  ASSERT_EQ(d.Ranked.size(), 4u);
  EXPECT_EQ(d.Ranked[0].Candidate.ID, "a");
  EXPECT_EQ(d.Ranked[1].Candidate.ID, "b");
  EXPECT_EQ(d.Ranked[2].Candidate.ID, "c");  // equal totals keep TMDB order
  EXPECT_EQ(d.Ranked[3].Candidate.ID, "d");
  EXPECT_EQ(d.SecondBest->Candidate.ID, "b");
  EXPECT_FALSE(d.Accepted);  // lead 4 < 6 without parsed season or episode
  EXPECT_EQ(d.MinGap, 6);

  // The scores are unchanged, so the lead is still 40 - 36 = 4. The parsed episode lowers the
  // required lead from 6 to 2, and that alone turns the refusal into a match.
  PostMatchDecision episode = scorer.ScoreTVCandidates({.SearchTitle = "Heat", .Parse = {.Episode = 5}}, list);
  EXPECT_TRUE(episode.Accepted);
  EXPECT_EQ(episode.MinGap, 2);
}

TEST(PostMatchScorerTest, ConfidentFilmNeedsNoLead) {
  PostMatchScorer scorer;
  // Both films agree with the file in title and year and run 100 seconds longer than its 10000.
  // The better ranked one is listed second, so taking the first entry of the list would fail.
  std::vector<tmdb::SearchCandidate> tie{Candidate("a", model::kMediaKindMovie, 1, "Heat", 1995, 10100),
                                         Candidate("b", model::kMediaKindMovie, 0, "Heat", 1995, 10100)};
  PostMatchScoreInput input{.SearchTitle = "Heat", .Parse = {.Year = 1995}, .Video = {.DurationSecond = 10000}};
  PostMatchDecision d = scorer.ScoreMovieCandidates(input, tie);
  EXPECT_TRUE(d.Accepted);
  EXPECT_EQ(d.MinGap, 0);
  EXPECT_EQ(d.Best->Candidate.ID, "b");
}

// A runtime several times off refuses a film whatever its score: 116 minutes against 12 is refused
// in both directions, while 263 against 201 passes. The rule needs both durations to be known and
// does not apply to series.
TEST(PostMatchScorerTest, GrossRuntimeConflictIsNeverAccepted) {
  struct Case {
    const char* name;
    model::MediaKind kind;
    int64_t probe, runtime;
    bool accepted;
  } cases[] = {
      {"a short against a feature", model::kMediaKindMovie, 116 * 60, 12 * 60, false},
      {"a feature against a short", model::kMediaKindMovie, 12 * 60, 116 * 60, false},
      {"an extended cut, penalised but not gross", model::kMediaKindMovie, 263 * 60, 201 * 60, true},
      {"runtime unknown", model::kMediaKindMovie, 116 * 60, 0, true},
      {"no probe", model::kMediaKindMovie, 0, 12 * 60, true},
      {"series", model::kMediaKindTV, 116 * 60, 12 * 60, true},
  };
  PostMatchScorer scorer;
  for (const Case& c : cases) {
    PostMatchScoreInput input{.SearchTitle = "Arrival", .Parse = {.Year = 2015}, .Video = {.DurationSecond = c.probe}};
    std::vector<tmdb::SearchCandidate> one{Candidate("1", c.kind, 0, "Arrival", 2015, c.runtime)};
    PostMatchDecision d =
        c.kind == model::kMediaKindTV ? scorer.ScoreTVCandidates(input, one) : scorer.ScoreMovieCandidates(input, one);
    // The score has to reach the threshold even in the refused cases. Otherwise a refusal could
    // come from a low score and would prove nothing about the runtime rule.
    EXPECT_GE(d.Best->Score, d.Threshold) << c.name;
    EXPECT_EQ(d.Accepted, c.accepted) << c.name;
  }
}

TEST(AcceptancePolicyTest, FilmGaps) {
  // The rows go from strong to weak evidence. Title, year and a runtime 100 seconds off need no
  // lead even at rank 3; without a probe, rank 0 still lowers it to 4. An exact title 60 seconds
  // off gives 3 despite a year that is three off, a partial title 400 seconds off gives 4, and a
  // partial title alone keeps the base of 6.
  struct Case {
    const char* name;
    PostMatchScoreInput input;
    tmdb::SearchCandidate candidate;
    int gap;
    bool confident;
  } cases[] = {
      {"confident",
       {.SearchTitle = "Heat", .Parse = {.Year = 1995}, .Video = {.DurationSecond = 6000}},
       Candidate("1", model::kMediaKindMovie, 3, "Heat", 1995, 6100),
       0,
       true},
      {"no probe, ranked strong",
       {.SearchTitle = "Heat", .Parse = {.Year = 1995}},
       Candidate("1", model::kMediaKindMovie, 0, "Heat", 1995, 6100),
       4,
       false},
      {"exact timed",
       {.SearchTitle = "Heat", .Parse = {.Year = 1992}, .Video = {.DurationSecond = 6000}},
       Candidate("1", model::kMediaKindMovie, 0, "Heat", 1995, 6060),
       3,
       false},
      {"timed",
       {.SearchTitle = "Heat", .Video = {.DurationSecond = 6000}},
       Candidate("1", model::kMediaKindMovie, 4, "Heat Wave", 0, 6400),
       4,
       false},
      {"plain", {.SearchTitle = "Heat"}, Candidate("1", model::kMediaKindMovie, 4, "Heat Wave"), 6, false},
  };
  PostMatchScorer scorer;
  for (const Case& c : cases) {
    // The policy takes a scored candidate, so the scorer runs first. One candidate is enough for
    // Best to be set.
    PostMatchDecision d = scorer.ScoreMovieCandidates(c.input, {c.candidate});
    AcceptancePolicyResult got = moviePostMatchAcceptancePolicy(6, c.input, *d.Best);
    EXPECT_EQ(got.MinGap, c.gap) << c.name;
    EXPECT_EQ(got.Confident, c.confident) << c.name;
  }
}

// For series, a season with an episode lowers the lead to 2 and a season alone to 4. The last row
// has both but searches "Heat Wave Two" against "Heat", and such a loose title keeps the base of
// 6.
TEST(AcceptancePolicyTest, SeriesGaps) {
  struct Case {
    const char* search;
    model::ParseInfoCore parse;
    int gap;
  } cases[] = {
      {"Heat", {.Season = 1, .Episode = 5}, 2},
      {"Heat", {.Season = 2}, 4},
      {"Heat", {}, 6},
      {"Heat Wave Two", {.Season = 1, .Episode = 5}, 6},
  };
  for (const Case& c : cases) {
    // The best result carries no score and no reasons, so these gaps can come just from the titles
    // and the parsed facts.
    CandidateScoreResult best{.Candidate = Candidate("1", model::kMediaKindTV, 0, "Heat")};
    AcceptancePolicyResult got = tvPostMatchAcceptancePolicy(6, {.SearchTitle = c.search, .Parse = c.parse}, best);
    EXPECT_EQ(got.MinGap, c.gap) << c.search;
    EXPECT_FALSE(got.Confident);
  }
}

TEST(EnrichmentTriggerTest, RejectedDecisions) {
  // Best and SecondBest are copied from the first two entries without sorting, so cases must list
  // their candidates best first.
  auto decision = [](std::vector<CandidateScoreResult> ranked, bool accepted = false, int gap = 6) {
    PostMatchDecision d{.Accepted = accepted, .Threshold = 25, .MinGap = gap, .Ranked = ranked};
    if (!ranked.empty()) d.Best = ranked[0];
    if (ranked.size() > 1) d.SecondBest = ranked[1];
    return d;
  };
  const auto film = model::kMediaKindMovie;
  const auto tv = model::kMediaKindTV;
  // A film just under the threshold with a fair title is worth enriching from 17 to 24, but not at
  // 16, and a series is not. A poor title triggers for either kind, though a missing title reason
  // does not count as poor. Two films closer than the gap trigger as well, if the title is strong
  // or a weaker one is backed by the year: 16 with 8 passes, 16 with 3 does not. An accepted
  // decision stays untouched.
  struct Case {
    const char* name;
    PostMatchDecision decision;
    bool enrich;
  } cases[] = {
      {"accepted", decision({Result(film, 10, {{"title_similarity", -10}})}, true), false},
      {"no candidates", decision({}), false},
      {"promising film 17", decision({Result(film, 17, {{"title_similarity", 18}}, 3)}), true},
      {"promising film 24", decision({Result(film, 24, {{"title_similarity", 18}}, 3)}), true},
      {"film at 16", decision({Result(film, 16, {{"title_similarity", 18}}, 3)}), false},
      {"promising series", decision({Result(tv, 20, {{"title_similarity", 18}}, 3)}), false},
      {"poor title film", decision({Result(film, 2, {{"title_similarity", -10}}, 3)}), true},
      {"poor title series", decision({Result(tv, 2, {{"title_similarity", 8}}, 3)}), true},
      {"no title reason", decision({Result(tv, 10, {{"candidate_rank", 10}})}), false},
      {"rank zero year conflict",
       decision({Result(tv, 40, {{"title_similarity", 30}}, 1),
                 Result(film, 30, {{"title_similarity", 30}, {"year_match", -10}}, 0)}),
       true},
      {"close films", decision({Result(film, 30, {{"title_similarity", 30}}, 1), Result(film, 28, {}, 2)}), true},
      {"close films weak title",
       decision({Result(film, 30, {{"title_similarity", 16}, {"year_match", 3}}, 1), Result(film, 28, {}, 2)}), false},
      {"close films title and year",
       decision({Result(film, 30, {{"title_similarity", 16}, {"year_match", 8}}, 1), Result(film, 28, {}, 2)}), true},
      {"close series", decision({Result(tv, 30, {{"title_similarity", 30}}, 1), Result(tv, 28, {}, 2)}), false},
      {"close but gap met", decision({Result(film, 30, {{"title_similarity", 30}}, 1), Result(film, 20, {}, 2)}),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(shouldEnrichRejectedCandidates(c.decision), c.enrich) << c.name;
}

}  // namespace post_match_scorer_test_cc
}  // namespace
}  // namespace mediameta::scraper
