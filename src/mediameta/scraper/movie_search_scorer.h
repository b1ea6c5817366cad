#pragma once

#include <string>
#include <vector>

#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/score_reason.h"
#include "medianame/result.h"
#include "mediaprobe/model/media_info.h"

namespace mediameta::scraper {

// What the pre-search decision looks at; only the parsed type and the
// probed duration count.
struct MovieSearchScoreInput {
  std::string FilePath;
  medianame::MediaType ParsedType = medianame::MediaType::kUnknown;
  double ParsedConfidence = 0;
  model::ParseInfoCore Candidate;
  std::vector<std::string> SearchTitles;
  mediaprobe::model::MediaInfo Video;
};

struct MovieSearchScoreResult {
  int Score = 0;
  int Threshold = 0;
  bool ShouldSearch = false;
  std::vector<ScoreReason> Reasons;
};

// Decides before any TMDB request whether a file is worth searching: an
// episode, or a film whose probe confirms a feature-length running time.
struct MovieSearchScorer {
  int Threshold = 5;

  MovieSearchScoreResult Score(const MovieSearchScoreInput& input) const;
};

}  // namespace mediameta::scraper
