#include "mediameta/scraper/post_match_scorer.h"

#include <algorithm>

#include "mediameta/scraper/acceptance_policy.h"
#include "mediameta/scraper/candidate_reasons.h"

namespace mediameta::scraper {
namespace {

constexpr int kDefaultAcceptThreshold = 25;
constexpr int kDefaultMinGap = 6;
constexpr int kNoSecondScore = -999999;

using AcceptancePolicy = AcceptancePolicyResult (*)(int, const PostMatchScoreInput&, const CandidateScoreResult&);

PostMatchDecision accept(PostMatchDecision decision, const PostMatchScoreInput& input, AcceptancePolicy policy) {
  if (!decision.Best) return decision;
  AcceptancePolicyResult required = policy(decision.MinGap, input, *decision.Best);
  int best = decision.Best->Score;
  int second = decision.SecondBest ? decision.SecondBest->Score : kNoSecondScore;
  decision.Accepted = best >= decision.Threshold && (required.Confident || best - second >= required.MinGap);
  decision.MinGap = required.MinGap;
  return decision;
}

}  // namespace

PostMatchDecision PostMatchScorer::scoreCandidates(const PostMatchScoreInput& input,
                                                   const std::vector<tmdb::SearchCandidate>& candidates) const {
  PostMatchDecision decision{
      .Threshold = AcceptThreshold > 0 ? AcceptThreshold : kDefaultAcceptThreshold,
      .MinGap = MinGap > 0 ? MinGap : kDefaultMinGap,
  };
  if (candidates.empty()) return decision;
  decision.Ranked.reserve(candidates.size());
  for (const tmdb::SearchCandidate& candidate : candidates) decision.Ranked.push_back(scoreCandidate(input, candidate));
  std::stable_sort(decision.Ranked.begin(), decision.Ranked.end(),
                   [](const CandidateScoreResult& a, const CandidateScoreResult& b) { return a.Score > b.Score; });
  decision.Best = decision.Ranked[0];
  if (decision.Ranked.size() > 1) decision.SecondBest = decision.Ranked[1];
  return decision;
}

PostMatchDecision PostMatchScorer::ScoreMovieCandidates(const PostMatchScoreInput& input,
                                                        const std::vector<tmdb::SearchCandidate>& candidates) const {
  return accept(scoreCandidates(input, candidates), input, moviePostMatchAcceptancePolicy);
}

PostMatchDecision PostMatchScorer::ScoreTVCandidates(const PostMatchScoreInput& input,
                                                     const std::vector<tmdb::SearchCandidate>& candidates) const {
  return accept(scoreCandidates(input, candidates), input, tvPostMatchAcceptancePolicy);
}

}  // namespace mediameta::scraper
