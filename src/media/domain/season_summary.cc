/*
 * Reduces a full season item to the fields of a series card and describes the JSON of that card.
 */
#include "media/domain/season_summary.h"

namespace media::domain {

// LocalEpisodeCount starts at 0, so a summary answered before the caller sets it shows no local
// episodes. The named initialisers must keep the order in which the struct declares its members.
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

util::Record<MediaSeasonSummary> DescribeRecord(util::TypeTag<MediaSeasonSummary>) {
  using T = MediaSeasonSummary;
  // Each key goes through Field rather than OmitEmpty, so a season number of 0 is still sent.
  return util::Record<T>()
      .Field("id", &T::ID)
      .Field("tmdbId", &T::TmdbID)
      .Field("title", &T::Title)
      .Field("originalTitle", &T::OriginalTitle)
      .Field("airDate", &T::AirDate)
      .Field("productionYear", &T::ProductionYear)
      .Field("seasonNumber", &T::SeasonNumber)
      .Field("seasonEpisodeCount", &T::SeasonEpisodeCount)
      .Field("localEpisodeCount", &T::LocalEpisodeCount)
      .Field("poster", &T::Poster)
      .Field("backdrop", &T::Backdrop);
}

}  // namespace media::domain
