#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/model/credits.h"
#include "mediameta/model/media_kind.h"
#include "mediameta/model/tmdb_facts.h"
#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// One series, season or episode, told by Level, with the facts a catalogue
// item keeps; the series-wide fields repeat the series' values on every level.
struct TVInfo : TMDBFacts {
  TVLevel Level;
  std::string SeriesTitle;
  std::string OriginalTitle;
  std::string EpisodeTitle;
  std::string Language;
  std::string ContentRating;
  std::string Status;
  std::string FirstAirDate;
  std::string LastAirDate;
  std::string ReleaseDate;
  int64_t ProductionYear = 0;
  int64_t DurationSecond = 0;
  int64_t SeasonNumber = 0;
  int64_t EpisodeNumber = 0;
  int64_t SeasonEpisodeCount = 0;
  double VoteAverage = 0;
  int64_t VoteCount = 0;
  double Popularity = 0;
  std::string TMDBID;
  std::string TMDBSeriesID;
  std::string TMDBSeasonID;
  std::string TMDBEpisodeID;
  std::string PosterURL;
  std::string BackdropURL;
  CreditsInfo Credits;
};

util::Record<TVInfo> DescribeRecord(util::TypeTag<TVInfo>);

}  // namespace mediameta::model
