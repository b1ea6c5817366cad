/*
 * Describes a film's JSON form as one chain of key and member pairs. The TMDBFacts keys come from
 * that struct's own field list and take their place after "originalTitle". "adult" and "credits"
 * go through Field, not OmitEmpty, so a false Adult is not dropped as an empty value.
 */
#include "mediameta/model/movie_info.h"

namespace mediameta::model {

util::Record<MovieInfo> DescribeRecord(util::TypeTag<MovieInfo>) {
  using T = MovieInfo;
  return util::Record<T>()
      .OmitEmpty("title", &T::Title)
      .OmitEmpty("originalTitle", &T::OriginalTitle)
      .BaseFieldsOmitEmpty<TMDBFacts>()
      .Field("adult", &T::Adult)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("contentRating", &T::ContentRating)
      .OmitEmpty("status", &T::Status)
      .OmitEmpty("releaseDate", &T::ReleaseDate)
      .OmitEmpty("productionYear", &T::ProductionYear)
      .OmitEmpty("durationSecond", &T::DurationSecond)
      .OmitEmpty("voteAverage", &T::VoteAverage)
      .OmitEmpty("voteCount", &T::VoteCount)
      .OmitEmpty("popularity", &T::Popularity)
      .OmitEmpty("tmdbId", &T::TMDBID)
      .OmitEmpty("posterUrl", &T::PosterURL)
      .OmitEmpty("backdropUrl", &T::BackdropURL)
      .Field("credits", &T::Credits);
}

}  // namespace mediameta::model
