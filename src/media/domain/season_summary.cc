#include "media/domain/season_summary.h"

namespace media::domain {

MediaSeasonSummary NewMediaSeasonSummary(const MediaItem& season) {
  return MediaSeasonSummary{
      .ID = season.ID,
      .TmdbID = season.TmdbID,
      .Title = season.Title,
      .OriginalTitle = season.OriginalTitle,
      .AirDate = season.AirDate,
      .ProductionYear = season.ProductionYear,
      .SeasonNumber = season.SeasonNumber,
      .SeasonEpisodeCount = season.SeasonEpisodeCount,
      .LocalEpisodeCount = 0,
      .Poster = season.Poster,
      .Backdrop = season.Backdrop,
  };
}

void to_json(util::Json& j, const MediaSeasonSummary& s) {
  j = util::Json::object();
  j["id"] = s.ID;
  j["tmdbId"] = s.TmdbID;
  j["title"] = s.Title;
  j["originalTitle"] = s.OriginalTitle;
  j["airDate"] = s.AirDate;
  j["productionYear"] = s.ProductionYear;
  j["seasonNumber"] = s.SeasonNumber;
  j["seasonEpisodeCount"] = s.SeasonEpisodeCount;
  j["localEpisodeCount"] = s.LocalEpisodeCount;
  j["poster"] = s.Poster;
  j["backdrop"] = s.Backdrop;
}

}  // namespace media::domain
