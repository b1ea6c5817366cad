/*
 * Picks out rejected decisions where more data about the candidates could change the outcome. The
 * tests read the scores and named reasons recorded during scoring and compare them with the
 * decision's own threshold and gap. One passing test is enough, and nothing is fetched or changed
 * here.
 */
#include "mediameta/scraper/enrichment_triggers.h"

#include <algorithm>

#include "mediameta/scraper/acceptance_policy.h"

namespace mediameta::scraper {
namespace {
namespace enrichment_triggers_cc {

bool isFilm(const CandidateScoreResult& result) { return result.Candidate.Kind == model::kMediaKindMovie; }

// Covers a near miss: with a threshold of 60, scores from 52 to 59 qualify.
bool shouldEnrichPromisingMovieCandidate(const CandidateScoreResult& best, int threshold) {
  return best.Score < threshold && best.Score >= threshold - 8 && isFilm(best) &&
         scoreReasonAtLeast(best, "title_similarity", 18);
}

// Searches the whole list, since the candidate of rank 0 need not be at its front.
bool isRankZeroExactMovieWithYearConflict(const std::vector<CandidateScoreResult>& ranked) {
  return std::any_of(ranked.begin(), ranked.end(), [](const CandidateScoreResult& r) {
    return isFilm(r) && r.Candidate.Rank == 0 && hasScoreReason(r, "title_similarity", 30) &&
           hasScoreReason(r, "year_match", -10);
  });
}

}  // namespace enrichment_triggers_cc
}  // namespace

bool shouldEnrichCloseMovieCandidate(const CandidateScoreResult& result) {
  if (!enrichment_triggers_cc::isFilm(result)) return false;
  return (scoreReasonAtLeast(result, "title_similarity", 8) && scoreReasonAtLeast(result, "year_match", 8)) ||
         scoreReasonAtLeast(result, "title_similarity", 30);
}

bool shouldEnrichCloseMovieCandidates(const PostMatchDecision& decision) {
  const auto& ranked = decision.Ranked;
  if (ranked.size() < 2) return false;
  int best = ranked[0].Score;
  // With a threshold of 60 and a gap of 8, scores of 70 and 65 are close, while 70 and 62 are not.
  if (best < decision.Threshold || best - ranked[1].Score >= decision.MinGap) return false;
  auto top = ranked.begin() + std::min<size_t>(ranked.size(), 5);
  return std::any_of(ranked.begin(), top, shouldEnrichCloseMovieCandidate);
}

bool shouldEnrichRejectedCandidates(const PostMatchDecision& decision) {
  if (decision.Accepted || decision.Ranked.empty()) return false;
  const CandidateScoreResult& best = decision.Ranked.front();
  // The last test is not limited to films: a weak title match of a series qualifies too.
  return shouldEnrichCloseMovieCandidates(decision) ||
         enrichment_triggers_cc::shouldEnrichPromisingMovieCandidate(best, decision.Threshold) ||
         enrichment_triggers_cc::isRankZeroExactMovieWithYearConflict(decision.Ranked) ||
         scoreReasonAtMost(best, "title_similarity", 8);
}

}  // namespace mediameta::scraper
