/*
 * Weighs the evidence for the best-scored candidate and turns it into a gap and a flag. The film
 * policy tries its match rules in turn, while the TV policy goes by exact title and the parsed
 * season and episode. The rules draw on the named score reasons already in the result or score
 * year and runtime afresh.
 */
#include "mediameta/scraper/acceptance_policy.h"

#include <algorithm>

#include "mediameta/scraper/candidate_reasons.h"
#include "mediameta/scraper/title_forms.h"

namespace mediameta::scraper {
namespace {
namespace acceptance_policy_cc {

// One reason of that name passing the test is enough; scores are not added up. A missing reason
// gives false, so scoreReasonAtMost does not hold just because nothing was scored.
template <typename Test>
bool anyReason(const CandidateScoreResult& result, std::string_view name, Test test) {
  return std::any_of(result.Reasons.begin(), result.Reasons.end(),
                     [&](const ScoreReason& reason) { return reason.Name == name && test(reason.Score); });
}

bool exactTitle(const PostMatchScoreInput& input, const tmdb::SearchCandidate& candidate) {
  return hasExactTitleMatch(input.SearchTitle, candidate.TitleVariants());
}

bool isFilm(const tmdb::SearchCandidate& candidate) { return candidate.Kind == model::kMediaKindMovie; }

// Looser than isExactTimedMovieMatch: a near title will do, and the duration score may be as low
// as 5 instead of 8.
bool isTimedMovieMatch(const CandidateScoreResult& best) {
  return isFilm(best.Candidate) && scoreReasonAtLeast(best, "title_similarity", 18) &&
         scoreReasonAtLeast(best, "duration_match", 5);
}

}  // namespace acceptance_policy_cc
}  // namespace

bool scoreReasonAtLeast(const CandidateScoreResult& result, std::string_view name, int score) {
  return acceptance_policy_cc::anyReason(result, name, [&](int s) { return s >= score; });
}

bool scoreReasonAtMost(const CandidateScoreResult& result, std::string_view name, int score) {
  return acceptance_policy_cc::anyReason(result, name, [&](int s) { return s <= score; });
}

bool hasScoreReason(const CandidateScoreResult& result, std::string_view name, int score) {
  return acceptance_policy_cc::anyReason(result, name, [&](int s) { return s == score; });
}

bool isConfidentMovieMatch(const PostMatchScoreInput& input, const CandidateScoreResult& best) {
  const tmdb::SearchCandidate& candidate = best.Candidate;
  return acceptance_policy_cc::exactTitle(input, candidate) &&
         scoreYearMatch(input.Parse, candidate.ProductionYear) >= 15 &&
         scoreMovieDurationMatch(input.Video.DurationSecond, candidate) >= 8;
}

// Asks for no runtime evidence, so it can hold for a candidate whose duration is unknown.
bool isRankedStrongMovieMatch(const PostMatchScoreInput& input, const tmdb::SearchCandidate& best) {
  return best.Rank == 0 && acceptance_policy_cc::exactTitle(input, best) &&
         scoreCandidateYearMatch(input.Parse, best) >= 15;
}

bool isExactTimedMovieMatch(const PostMatchScoreInput& input, const CandidateScoreResult& best) {
  return acceptance_policy_cc::isFilm(best.Candidate) && acceptance_policy_cc::exactTitle(input, best.Candidate) &&
         scoreReasonAtLeast(best, "duration_match", 8);
}

// The first rule that holds decides, so their order counts. std::min keeps a rule from raising the
// gap: for a ranked strong match, a min_gap of 6 becomes 4 but 2 stays 2.
AcceptancePolicyResult moviePostMatchAcceptancePolicy(int min_gap, const PostMatchScoreInput& input,
                                                      const CandidateScoreResult& best) {
  if (isConfidentMovieMatch(input, best)) return {0, true};
  if (isRankedStrongMovieMatch(input, best.Candidate)) return {std::min(min_gap, 4), false};
  if (isExactTimedMovieMatch(input, best)) return {std::min(min_gap, 3), false};
  if (acceptance_policy_cc::isTimedMovieMatch(best)) return {std::min(min_gap, 4), false};
  return {min_gap, false};
}

AcceptancePolicyResult tvPostMatchAcceptancePolicy(int min_gap, const PostMatchScoreInput& input,
                                                   const CandidateScoreResult& best) {
  if (!acceptance_policy_cc::exactTitle(input, best.Candidate)) return {min_gap, false};
  // Tested before the season so that season 0, episode 3 gets 2 as well. Season 2 without an
  // episode turns a min_gap of 6 into 4.
  if (input.Parse.Episode > 0) return {2, false};
  if (input.Parse.Season > 0) return {std::min(min_gap, 4), false};
  return {min_gap, false};
}

bool hasMovieRuntimeConflict(const PostMatchScoreInput& input, const CandidateScoreResult& best) {
  int64_t probe = input.Video.DurationSecond;
  int64_t runtime = best.Candidate.DurationSecond;
  // A duration of zero or less counts as unknown and cannot conflict.
  if (!acceptance_policy_cc::isFilm(best.Candidate) || probe <= 0 || runtime <= 0) return false;
  // The shorter must be under half the longer: against 6000 seconds, 2999 conflicts (5998 < 6000)
  // and 3000 does not.
  return scoreReasonAtMost(best, "duration_match", -4) && 2 * std::min(probe, runtime) < std::max(probe, runtime);
}

}  // namespace mediameta::scraper
