#pragma once

#include <string_view>

#include "mediameta/scraper/post_match.h"

namespace mediameta::scraper {

// The lead over the second candidate that acceptance of the best one needs,
// and whether the match is so sure that no lead is needed.
struct AcceptancePolicyResult {
  int MinGap = 0;
  bool Confident = false;
};

// Films: no lead for an exact title with the same year and runtime; a
// lowered lead for ranked, timed or exact-timed matches.
AcceptancePolicyResult moviePostMatchAcceptancePolicy(int min_gap, const PostMatchScoreInput& input,
                                                      const CandidateScoreResult& best);
// Series: a lowered lead for an exact title with a parsed episode or season.
AcceptancePolicyResult tvPostMatchAcceptancePolicy(int min_gap, const PostMatchScoreInput& input,
                                                   const CandidateScoreResult& best);

bool isConfidentMovieMatch(const PostMatchScoreInput& input, const CandidateScoreResult& best);
bool isRankedStrongMovieMatch(const PostMatchScoreInput& input, const tmdb::SearchCandidate& best);
bool isExactTimedMovieMatch(const PostMatchScoreInput& input, const CandidateScoreResult& best);

// A film whose known runtime the scoring penalises and that is less than half
// as long as the file, or more than twice as long: never accepted, whatever
// its title and year say (a short of the same name and year).
bool hasMovieRuntimeConflict(const PostMatchScoreInput& input, const CandidateScoreResult& best);

// Lookups of a recorded reason by name; an unrecorded reason passes none.
bool scoreReasonAtLeast(const CandidateScoreResult& result, std::string_view name, int score);
bool scoreReasonAtMost(const CandidateScoreResult& result, std::string_view name, int score);
bool hasScoreReason(const CandidateScoreResult& result, std::string_view name, int score);

}  // namespace mediameta::scraper
