/*
 * Builds the text ids that stand in for TMDB ids, with the episode id extending the season id so
 * that both share one prefix.
 */
#include "mediameta/scraper/virtual_ids.h"

#include <fmt/format.h>

#include "util/text.h"

namespace mediameta::scraper {

std::string virtualSeasonID(std::string_view series_id, int64_t season) {
  if (season == kSpecialSeasonNumber) return fmt::format("virtual:{}:special", series_id);
  if (season == kUnknownSeasonNumber) return fmt::format("virtual:{}:unknown", series_id);
  return fmt::format("virtual:{}:s{}", series_id, season);
}

std::string virtualEpisodeID(std::string_view series_id, int64_t season, int64_t episode, std::string_view file_key) {
  std::string_view key = util::TrimSpace(file_key);
  // Series "42", season -2, episode 3 and a blank key give "virtual:42:special:e3:file".
  return fmt::format("{}:e{}:{}", virtualSeasonID(series_id, season), episode, key.empty() ? "file" : key);
}

}  // namespace mediameta::scraper
