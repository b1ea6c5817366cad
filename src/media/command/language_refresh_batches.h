#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "media/domain/media_item.h"

namespace media::command {

// The units of a language refresh, one transaction each: films with a TMDB
// id in groups of 20, then one group per season of one series (by the key
// "<series id>:<season id>:<number>" in byte order), its episodes by number.
// Rows without the TMDB ids a fetch needs are left out.
inline constexpr std::string_view kLanguageRefreshBatchMovies = "movies";
inline constexpr std::string_view kLanguageRefreshBatchEpisodeSeason = "episode_season";

struct languageRefreshBatch {
  std::string kind;
  std::vector<domain::MediaItem> items;
};

// `rows` in id order.
std::vector<languageRefreshBatch> buildLanguageRefreshBatches(const std::vector<domain::MediaItem>& rows);

}  // namespace media::command
