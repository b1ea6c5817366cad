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

  // Scored and ranked (stable on equal totals), never accepted.
  PostMatchDecision scoreCandidates(const PostMatchScoreInput& input,
                                    const std::vector<tmdb::SearchCandidate>& candidates) const;
};

}  // namespace mediameta::scraper
