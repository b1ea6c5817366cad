#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mediameta/model/metadata.h"
#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/post_match.h"
#include "mediameta/scraper/score_reason.h"

namespace mediameta::scraper {

// The scraper's answer for one file: the parsed facts, the pre-search
// verdict and, when a TMDB entry was accepted and fetched, its metadata
// with the post-match verdict (also kept for a rejection).
struct MediaScrapeResult {
  bool Matched = false;
  std::string SearchTitle;
  model::ParseInfoCore Candidate;
  std::optional<model::Metadata> Metadata;
  int SearchScore = 0;
  int SearchThreshold = 0;
  bool ShouldSearch = false;
  std::vector<ScoreReason> ScoreReasons;
  std::optional<PostMatchDecision> PostMatch;
};

}  // namespace mediameta::scraper
