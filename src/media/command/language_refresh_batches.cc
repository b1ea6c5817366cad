/*
 * Splits rows into film batches, filled in input order, and season batches, which are gathered in
 * a map and appended after the last film batch.
 */
#include "media/command/language_refresh_batches.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace media::command {
namespace {
namespace language_refresh_batches_cc {

constexpr size_t kMovieBatchSize = 20;

std::string SeasonBatchKey(const domain::MediaItem& episode) {
  return fmt::format("{}:{}:{}", episode.TopTmdbID, episode.ParentTmdbID, episode.SeasonNumber);
}

}  // namespace language_refresh_batches_cc
}  // namespace

std::vector<languageRefreshBatch> buildLanguageRefreshBatches(const std::vector<domain::MediaItem>& rows) {
  std::vector<languageRefreshBatch> batches;
  std::map<std::string, std::vector<domain::MediaItem>> seasons;
  for (const auto& row : rows) {
    if (row.ItemType == domain::kMediaItemTypeMovie && !row.TmdbID.empty()) {
      // While rows are being read the list holds film batches only, so its last entry is the one
      // to fill; 41 films give batches of 20, 20 and 1.
      if (batches.empty() || batches.back().items.size() == language_refresh_batches_cc::kMovieBatchSize) {
        batches.push_back({std::string(kLanguageRefreshBatchMovies), {}});
      }
      batches.back().items.push_back(row);
    } else if (row.ItemType == domain::kMediaItemTypeEpisode && !row.TopTmdbID.empty() && !row.ParentTmdbID.empty() &&
               row.EpisodeNumber > 0) {
      seasons[language_refresh_batches_cc::SeasonBatchKey(row)].push_back(row);
    }
  }
  for (auto& [key, episodes] : seasons) {
    // The sort is stable, so two files of one episode keep their input order.
    std::ranges::stable_sort(episodes, {}, &domain::MediaItem::EpisodeNumber);
    batches.push_back({std::string(kLanguageRefreshBatchEpisodeSeason), std::move(episodes)});
  }
  return batches;
}

}  // namespace media::command
