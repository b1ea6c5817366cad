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

void WriteJson(util::JsonWriter& w, const MediaSeasonSummary& s) {
  w.BeginObject();
  w.Field("id", s.ID);
  w.Field("tmdbId", s.TmdbID);
  w.Field("title", s.Title);
  w.Field("originalTitle", s.OriginalTitle);
  w.Field("airDate", s.AirDate);
  w.Field("productionYear", s.ProductionYear);
  w.Field("seasonNumber", s.SeasonNumber);
  w.Field("seasonEpisodeCount", s.SeasonEpisodeCount);
  w.Field("localEpisodeCount", s.LocalEpisodeCount);
  w.Field("poster", s.Poster);
  w.Field("backdrop", s.Backdrop);
  w.EndObject();
}

void to_json(util::Json& j, const MediaSeasonSummary& s) { j = util::WrittenJson(s); }

}  // namespace media::domain
