#pragma once

#include <cstdint>
#include <string>

#include "media/domain/media_item.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// A season as shown on a series card; LocalEpisodeCount is the number of the
// user's live episodes of the season, filled by the caller.
struct MediaSeasonSummary {
  uint64_t ID = 0;
  std::string TmdbID;
  std::string Title;
  std::string OriginalTitle;
  std::string AirDate;
  int64_t ProductionYear = 0;
  int64_t SeasonNumber = 0;
  int64_t SeasonEpisodeCount = 0;
  int64_t LocalEpisodeCount = 0;
  std::string Poster;
  std::string Backdrop;
};

MediaSeasonSummary NewMediaSeasonSummary(const MediaItem& season);

util::Record<MediaSeasonSummary> DescribeRecord(util::TypeTag<MediaSeasonSummary>);

}  // namespace media::domain
