#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mediameta/model/parse_info_core.h"
#include "mediameta/scraper/scrape_request.h"
#include "mediameta/scraper/sibling_files.h"
#include "mediameta/tmdb/summaries.h"

namespace mediameta::scraper {

inline constexpr char kResolutionRealEpisode[] = "real_episode";
inline constexpr char kResolutionSeasonOverflow[] = "season_overflow";
inline constexpr char kResolutionVirtual[] = "virtual";

// Where the episode number of a file without season number belongs in a
// series: a real episode, an overflow of the first season, or a virtual
// episode of season -2 (specials) or -1.
struct unknownSeasonResolution {
  std::string mode;
  int64_t season = 0;
  int64_t episode = 0;

  bool operator==(const unknownSeasonResolution&) const = default;
};

// Reads the series' seasons and the episode numbers of the file's
// season-less siblings of the same title; never fails.
unknownSeasonResolution resolveUnknownSeason(const scrapeRequest& request,
                                             const std::vector<tmdb::TVSeasonSummary>& seasons,
                                             const model::ParseInfoCore& parse);

// Seasons 1 and up, by number.
std::vector<tmdb::TVSeasonSummary> formalTVSeasons(const std::vector<tmdb::TVSeasonSummary>& seasons);
// Ascending distinct episode numbers of the season-less, non-special files of
// the same title in the file's folder; [E] when none or unreadable.
std::vector<int64_t> collectSiblingUnknownEpisodes(const scrapeRequest& request, const model::ParseInfoCore& parse);
// The same with the folder's files parsed through `cache`.
std::vector<int64_t> collectSiblingUnknownEpisodes(const scrapeRequest& request, const model::ParseInfoCore& parse,
                                                   siblingFileCache& cache);
// Equal after trimming, ignoring case.
bool sameParsedTitle(std::string_view a, std::string_view b);
// The siblings, numbered 1..N across seasons, cover whole formal seasons.
bool matchesFormalSeasonBoundaries(const std::vector<tmdb::TVSeasonSummary>& formal,
                                   const std::vector<int64_t>& siblings);

struct tvEpisodePosition {
  int64_t season = 0;
  int64_t episode = 0;

  bool operator==(const tvEpisodePosition&) const = default;
};
// The season and episode of an episode number counted across the series.
std::optional<tvEpisodePosition> inferTVEpisodePosition(const std::vector<tmdb::TVSeasonSummary>& seasons,
                                                        int64_t absolute_episode);

}  // namespace mediameta::scraper
