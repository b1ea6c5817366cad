/*
 * Renders a rejected decision as the text of its error, with the best, the second and the first
 * three ranked candidates.
 */
#include "mediameta/scraper/post_match_rejected.h"

#include <fmt/format.h>

#include "mediameta/scraper/quote.h"
#include "util/text.h"

namespace mediameta::scraper {

std::string formatCandidateScoreResult(const CandidateScoreResult* result) {
  if (result == nullptr) return "<nil>";
  std::vector<std::string> reasons;
  // The sign is written for positive scores too, so 8 points read name=+8 and a penalty reads
  // name=-4.
  for (const ScoreReason& reason : result->Reasons)
    reasons.push_back(fmt::format("{}={:+d}", reason.Name, reason.Score));
  const tmdb::SearchCandidate& c = result->Candidate;
  return fmt::format("{{id={} kind={} rank={} title={} original={} year={} score={} reasons=[{}]}}", c.ID, c.Kind,
                     c.Rank, quoteText(c.Title), quoteText(c.OriginalTitle), c.ProductionYear, result->Score,
                     util::Join(reasons, ", "));
}

std::string formatCandidateScoreList(const std::vector<CandidateScoreResult>& results, int limit) {
  if (results.empty()) return "[]";
  // The casts count only for a positive limit, because a limit of 0 or less is caught first and
  // shows the whole list.
  size_t shown = limit <= 0 || static_cast<size_t>(limit) > results.size() ? results.size() : limit;
  std::vector<std::string> parts;
  for (size_t i = 0; i < shown; ++i) parts.push_back(formatCandidateScoreResult(&results[i]));
  std::string joined = util::Join(parts, "; ");
  if (shown == results.size()) return "[" + joined + "]";
  // Five results with a limit of 3 end in "... +2 more".
  return fmt::format("[{} ... +{} more]", joined, results.size() - shown);
}

std::string PostMatchRejectedError::Error() const {
  // Takes the optional by reference, so the pointer leads into this error's own decision and not
  // to a copy that is gone; an empty optional becomes null, which the formatter accepts.
  auto optional_ptr = [](const std::optional<CandidateScoreResult>& r) { return r ? &*r : nullptr; };
  return fmt::format(
      "{}: search_title={} threshold={} min_gap={} best={} second={} candidates={}", message, quoteText(searchTitle),
      decision.Threshold, decision.MinGap, formatCandidateScoreResult(optional_ptr(decision.Best)),
      formatCandidateScoreResult(optional_ptr(decision.SecondBest)), formatCandidateScoreList(decision.Ranked, 3));
}

}  // namespace mediameta::scraper
