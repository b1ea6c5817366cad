#pragma once

#include "mediameta/scraper/post_match.h"

namespace mediameta::scraper {

// Whether a decision that was not accepted is worth enriching the top
// candidates (alternative titles, release years, runtimes, episode counts)
// and scoring again.
bool shouldEnrichRejectedCandidates(const PostMatchDecision& decision);

// Close films: the best passes the threshold but leads by less than the gap,
// and one of the first five is a film with a good title (and year).
bool shouldEnrichCloseMovieCandidates(const PostMatchDecision& decision);
bool shouldEnrichCloseMovieCandidate(const CandidateScoreResult& result);

}  // namespace mediameta::scraper
