#pragma once

#include <vector>

#include "mediameta/scraper/post_match.h"

namespace mediameta::scraper {

// Rates the TMDB candidates of one search title against the parsed facts,
// the probe and the folder size, ranks them and accepts the best one when it
// reaches the threshold with the lead its kind's policy requires.
struct PostMatchScorer {
  int AcceptThreshold = 25;
  int MinGap = 6;

  PostMatchDecision ScoreMovieCandidates(const PostMatchScoreInput& input,
                                         const std::vector<tmdb::SearchCandidate>& candidates) const;
  PostMatchDecision ScoreTVCandidates(const PostMatchScoreInput& input,
                                      const std::vector<tmdb::SearchCandidate>& candidates) const;

  // The series acceptance rule applied to results ranked already, best
  // first, as if they were all the candidates.
  PostMatchDecision AcceptTVRanking(const PostMatchScoreInput& input, std::vector<CandidateScoreResult> ranked) const;

  // Scored and ranked (stable on equal totals), never accepted.
  PostMatchDecision scoreCandidates(const PostMatchScoreInput& input,
                                    const std::vector<tmdb::SearchCandidate>& candidates) const;

 private:
  PostMatchDecision rankedDecision(std::vector<CandidateScoreResult> ranked) const;
};

}  // namespace mediameta::scraper
