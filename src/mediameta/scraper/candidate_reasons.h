#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/post_match.h"
#include "mediameta/tmdb/search_candidate.h"

namespace mediameta::scraper {

// The eight contributions to a candidate's post-match score, each 0 when it
// does not apply, and the scoring of one candidate with all of them.

// 30, 24, 18, 16, 8 or -10; 0 for a search title without letters or digits.
int scoreTitleSimilarity(std::string_view search_title, const std::vector<std::string>& variants);
// The production year against the parsed year (and season).
int scoreYearMatch(const model::ParseInfoCore& parse, int64_t production_year);
// The best of the production-year score and the release-year scores.
int scoreCandidateYearMatch(const model::ParseInfoCore& parse, const tmdb::SearchCandidate& candidate);
int scoreGenericTitlePenalty(std::string_view search_title, std::string_view candidate_title);
int scoreCandidateRankWithContext(int64_t rank, int title_score, int year_score);
int scoreDirectoryVideoCountConflict(const tmdb::SearchCandidate& candidate, int64_t directory_video_count);
int scorePopularity(const tmdb::SearchCandidate& candidate);
int scoreMovieDurationMatch(int64_t probe_duration, const tmdb::SearchCandidate& candidate);
int scoreDurationConflict(int64_t probe_duration, const tmdb::SearchCandidate& candidate);

CandidateScoreResult scoreCandidate(const PostMatchScoreInput& input, const tmdb::SearchCandidate& candidate);

}  // namespace mediameta::scraper
