#pragma once

#include <string>
#include <vector>

#include "mediameta/scraper/post_match.h"
#include "util/error.h"

namespace mediameta::scraper {

// Identity of the error of a search title whose candidates were all
// rejected; the decision travels beside it (see SearchFailure).
inline constexpr util::ErrorId kErrPostMatchRejected{"post match rejected"};

// The candidates of one search title were scored and none accepted.
struct PostMatchRejectedError {
  std::string message;
  std::string searchTitle;
  PostMatchDecision decision;

  // "<message>: search_title=.. threshold=.. min_gap=.. best=.. second=.. candidates=.."
  std::string Error() const;
  util::Error ToError() const { return util::Error(Error(), kErrPostMatchRejected); }
};

// "{id=.. kind=.. rank=.. title=".." original=".." year=.. score=.. reasons=[name=+n, ..]}", or "<nil>".
std::string formatCandidateScoreResult(const CandidateScoreResult* result);
// The first `limit` results (all for limit <= 0) joined by "; " in brackets,
// with " ... +N more" when some were left out.
std::string formatCandidateScoreList(const std::vector<CandidateScoreResult>& results, int limit);

}  // namespace mediameta::scraper
