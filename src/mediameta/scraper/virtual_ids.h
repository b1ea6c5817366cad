#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mediameta::scraper {

// Season numbers of seasons TMDB does not have.
inline constexpr int64_t kUnknownSeasonNumber = -1;
inline constexpr int64_t kSpecialSeasonNumber = -2;

// Stable ids of seasons and episodes that TMDB does not have, stored in
// place of TMDB ids: "virtual:<series>:special", ":unknown" or ":s<n>".
std::string virtualSeasonID(std::string_view series_id, int64_t season);
// The season id, ":e<n>:" and the file key ("file" when blank).
std::string virtualEpisodeID(std::string_view series_id, int64_t season, int64_t episode, std::string_view file_key);

}  // namespace mediameta::scraper
