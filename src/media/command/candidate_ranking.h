#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mediameta/tmdb/search_candidate.h"

namespace media::command {

// Orders the films and series of a manual-scrape search so that the title
// fitting the keyword best comes first; TMDB's position, popularity and a
// known release date weigh less. Pure functions, no state.

// The candidates by total score, highest first; equal scores keep their order.
std::vector<mediameta::tmdb::SearchCandidate> RankManualScrapeCandidates(
    std::string_view keyword, const std::vector<mediameta::tmdb::SearchCandidate>& candidates);

int ScoreManualScrapeCandidate(std::string_view keyword, const mediameta::tmdb::SearchCandidate& candidate);
int ScoreManualScrapeTitle(std::string_view keyword, const std::vector<std::string>& title_variants);
// Both arguments in normalised form.
int ScoreManualScrapeTokenOverlap(std::string_view keyword, std::string_view title);
int ScoreManualScrapeRank(int64_t rank);
int ScoreManualScrapePopularity(double popularity, int64_t vote_count);
int ScoreManualScrapeDate(std::string_view release_date, int64_t production_year);

// Lower case, letters and digits kept, every other run one blank, trimmed.
std::string NormalizeManualScrapeTitle(std::string_view title);
// The normalised title without blanks.
std::string CompactManualScrapeTitle(std::string_view title);

}  // namespace media::command
