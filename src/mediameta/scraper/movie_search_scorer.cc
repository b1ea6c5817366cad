/*
 * Maps the parsed type, and for a film the probed duration too, to one reason whose score is then
 * held against the threshold.
 */
#include "mediameta/scraper/movie_search_scorer.h"

namespace mediameta::scraper {
namespace {
namespace movie_search_scorer_cc {

constexpr int kDefaultThreshold = 5;
constexpr int64_t kFeatureLengthSeconds = 1800;

}  // namespace movie_search_scorer_cc
}  // namespace

MovieSearchScoreResult MovieSearchScorer::Score(const MovieSearchScoreInput& input) const {
  // A threshold of 0 or less falls back to 5, so the value used is positive and the negative
  // scores below cannot reach it.
  int threshold = Threshold > 0 ? Threshold : movie_search_scorer_cc::kDefaultThreshold;
  ScoreReason reason;
  switch (input.ParsedType) {
    case medianame::MediaType::kMovie:
      // Strictly longer than 1800 seconds: a film of exactly 1800, or with a duration of 0, gets
      // -2 and is not searched.
      reason = input.Video.DurationSecond > movie_search_scorer_cc::kFeatureLengthSeconds
                   ? ScoreReason{"medianame_movie_duration_verified", threshold}
                   : ScoreReason{"medianame_movie_duration_unverified", -2};
      break;
    case medianame::MediaType::kEpisode:
      reason = {"medianame_type_episode", threshold};
      break;
    case medianame::MediaType::kVideo:
      reason = {"medianame_type_video", -10};
      break;
    default:
      reason = {"medianame_type_unknown", -1};
      break;
  }
  return {
      .Score = reason.Score, .Threshold = threshold, .ShouldSearch = reason.Score >= threshold, .Reasons = {reason}};
}

}  // namespace mediameta::scraper
