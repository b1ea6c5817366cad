#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/model/credits.h"
#include "mediameta/model/tmdb_facts.h"
#include "util/json.h"
#include "util/json_record.h"

namespace mediameta::model {

// One film in the request language, with the facts a catalogue item keeps.
struct MovieInfo : TMDBFacts {
  std::string Title;
  std::string OriginalTitle;
  bool Adult = false;
  std::string Language;
  std::string ContentRating;
  std::string Status;
  std::string ReleaseDate;
  int64_t ProductionYear = 0;
  int64_t DurationSecond = 0;
  double VoteAverage = 0;
  int64_t VoteCount = 0;
  double Popularity = 0;
  std::string TMDBID;
  std::string PosterURL;
  std::string BackdropURL;
  CreditsInfo Credits;
};

util::Record<MovieInfo> DescribeRecord(util::TypeTag<MovieInfo>);

}  // namespace mediameta::model
