#pragma once

#include <cstdint>
#include <string>

namespace mediameta::tmdb {

// One season of a series as TMDB lists it; season 0 holds the specials.
struct TVSeasonSummary {
  int64_t SeasonNumber = 0;
  int64_t EpisodeCount = 0;
};

// One episode of a season as TMDB lists it.
struct TVEpisodeSummary {
  std::string TMDBID;
  int64_t EpisodeNumber = 0;
  std::string Title;
  std::string Overview;
  std::string AirDate;
  int64_t Runtime = 0;
  double VoteAverage = 0;
  std::string StillURL;
};

}  // namespace mediameta::tmdb
