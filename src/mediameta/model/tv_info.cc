/*
 * Describes one JSON form shared by series, season and episode. "level" goes through Field because
 * a reader needs it to tell the three apart, while members that do not apply to a level are left
 * empty and drop out.
 */
#include "mediameta/model/tv_info.h"

namespace mediameta::model {

util::Record<TVInfo> DescribeRecord(util::TypeTag<TVInfo>) {
  using T = TVInfo;
  // A SeasonNumber of 0 leaves no "seasonNumber" key, so an episode of season 0 has "level" and
  // "episodeNumber" but no season; a missing season number does not by itself mean a series.
  return util::Record<T>()
      .Field("level", &T::Level)
      .OmitEmpty("seriesTitle", &T::SeriesTitle)
      .OmitEmpty("originalTitle", &T::OriginalTitle)
      .OmitEmpty("episodeTitle", &T::EpisodeTitle)
      .BaseFieldsOmitEmpty<TMDBFacts>()
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("contentRating", &T::ContentRating)
      .OmitEmpty("status", &T::Status)
      .OmitEmpty("firstAirDate", &T::FirstAirDate)
      .OmitEmpty("lastAirDate", &T::LastAirDate)
      .OmitEmpty("releaseDate", &T::ReleaseDate)
      .OmitEmpty("productionYear", &T::ProductionYear)
      .OmitEmpty("durationSecond", &T::DurationSecond)
      .OmitEmpty("seasonNumber", &T::SeasonNumber)
      .OmitEmpty("episodeNumber", &T::EpisodeNumber)
      .OmitEmpty("seasonEpisodeCount", &T::SeasonEpisodeCount)
      .OmitEmpty("voteAverage", &T::VoteAverage)
      .OmitEmpty("voteCount", &T::VoteCount)
      .OmitEmpty("popularity", &T::Popularity)
      .OmitEmpty("tmdbId", &T::TMDBID)
      .OmitEmpty("tmdbSeriesId", &T::TMDBSeriesID)
      .OmitEmpty("tmdbSeasonId", &T::TMDBSeasonID)
      .OmitEmpty("tmdbEpisodeId", &T::TMDBEpisodeID)
      .OmitEmpty("posterUrl", &T::PosterURL)
      .OmitEmpty("backdropUrl", &T::BackdropURL)
      .Field("credits", &T::Credits);
}

}  // namespace mediameta::model
