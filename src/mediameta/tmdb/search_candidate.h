#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/model/media_kind.h"
#include "util/error.h"

namespace mediameta::tmdb {

// The first page of a search, after the retry without year, held no result.
inline constexpr util::ErrorId ErrMovieSearchNoResult{"tmdb movie search no result"};
inline constexpr util::ErrorId ErrTVSearchNoResult{"tmdb tv search no result"};

// One search hit, ranked across the pages of its search; enrichment may
// add durations, release years, episode counts and alternative titles.
struct SearchCandidate {
  std::string ID;
  model::MediaKind Kind;
  int64_t Rank = 0;
  std::string Title;
  std::string OriginalTitle;
  std::vector<std::string> AltTitles;
  std::string Overview;
  std::string ReleaseDate;
  int64_t ProductionYear = 0;
  std::vector<int64_t> ReleaseYears;
  int64_t DurationSecond = 0;
  double Popularity = 0;
  int64_t VoteCount = 0;
  int64_t SeasonEpisodeCount = 0;
  std::string PosterURL;
  std::string BackdropURL;

  // Title, OriginalTitle, then AltTitles, without empty texts and exact repeats.
  std::vector<std::string> TitleVariants() const;
};

}  // namespace mediameta::tmdb
