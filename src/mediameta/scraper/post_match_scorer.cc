/*
 * Scores each candidate, sorts the results best first and hands the decision to an acceptance
 * policy, one for films and another for series. rankedDecision fills in the limits and the two
 * leaders but leaves Accepted false, and accept then sets the verdict. A ranking made earlier
 * enters at rankedDecision, so its scores are used as they are.
 */
#include "mediameta/scraper/post_match_scorer.h"

#include <algorithm>

#include "mediameta/scraper/acceptance_policy.h"
#include "mediameta/scraper/candidate_reasons.h"

namespace mediameta::scraper {
namespace {
namespace post_match_scorer_cc {

constexpr int kDefaultAcceptThreshold = 25;
constexpr int kDefaultMinGap = 6;
// Takes the place of a missing runner-up, so a sole candidate has a huge lead: 30 - (-999999) is
// 1000029.
constexpr int kNoSecondScore = -999999;

using AcceptancePolicy = AcceptancePolicyResult (*)(int, const PostMatchScoreInput&, const CandidateScoreResult&);

PostMatchDecision accept(PostMatchDecision decision, const PostMatchScoreInput& input, AcceptancePolicy policy) {
  // Without a best result there is nothing to give the policy; the decision stays unaccepted and
  // keeps the scorer's own gap.
  if (!decision.Best) return decision;
  AcceptancePolicyResult required = policy(decision.MinGap, input, *decision.Best);
  int best = decision.Best->Score;
  int second = decision.SecondBest ? decision.SecondBest->Score : kNoSecondScore;
  // With a threshold of 25 and a required lead of 6, 30 against 25 is refused for its lead of 5
  // unless the policy is confident. A runtime conflict refuses even a confident match.
  decision.Accepted = best >= decision.Threshold && (required.Confident || best - second >= required.MinGap) &&
                      !hasMovieRuntimeConflict(input, *decision.Best);
  decision.MinGap = required.MinGap;
  return decision;
}

}  // namespace post_match_scorer_cc
}  // namespace

PostMatchDecision PostMatchScorer::rankedDecision(std::vector<CandidateScoreResult> ranked) const {
  PostMatchDecision decision{
      .Threshold = AcceptThreshold > 0 ? AcceptThreshold : post_match_scorer_cc::kDefaultAcceptThreshold,
      .MinGap = MinGap > 0 ? MinGap : post_match_scorer_cc::kDefaultMinGap,
      .Ranked = std::move(ranked),
  };
  if (!decision.Ranked.empty()) decision.Best = decision.Ranked[0];
  if (decision.Ranked.size() > 1) decision.SecondBest = decision.Ranked[1];
  return decision;
}

PostMatchDecision PostMatchScorer::scoreCandidates(const PostMatchScoreInput& input,
                                                   const std::vector<tmdb::SearchCandidate>& candidates) const {
  std::vector<CandidateScoreResult> ranked;
  ranked.reserve(candidates.size());
  for (const tmdb::SearchCandidate& candidate : candidates) ranked.push_back(scoreCandidate(input, candidate));
  // Two candidates on 28 keep their input order, so the first one given becomes Best with a lead
  // of 0.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const CandidateScoreResult& a, const CandidateScoreResult& b) { return a.Score > b.Score; });
  return rankedDecision(std::move(ranked));
}

PostMatchDecision PostMatchScorer::AcceptTVRanking(const PostMatchScoreInput& input,
                                                   std::vector<CandidateScoreResult> ranked) const {
  // The results must come in sorted: nothing is reordered here, and the first two are taken as
  // best and second.
  return post_match_scorer_cc::accept(rankedDecision(std::move(ranked)), input, tvPostMatchAcceptancePolicy);
}

PostMatchDecision PostMatchScorer::ScoreMovieCandidates(const PostMatchScoreInput& input,
                                                        const std::vector<tmdb::SearchCandidate>& candidates) const {
  return post_match_scorer_cc::accept(scoreCandidates(input, candidates), input, moviePostMatchAcceptancePolicy);
}

PostMatchDecision PostMatchScorer::ScoreTVCandidates(const PostMatchScoreInput& input,
                                                     const std::vector<tmdb::SearchCandidate>& candidates) const {
  return post_match_scorer_cc::accept(scoreCandidates(input, candidates), input, tvPostMatchAcceptancePolicy);
}

}  // namespace mediameta::scraper
