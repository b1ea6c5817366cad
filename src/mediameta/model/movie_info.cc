#include "mediameta/model/movie_info.h"

#include "mediameta/model/json_omit.h"

namespace mediameta::model {

void to_json(util::Json& j, const MovieInfo& m) {
  j = util::Json::object();
  PutOmitEmpty(j, "title", m.Title);
  PutOmitEmpty(j, "originalTitle", m.OriginalTitle);
  PutOmitEmpty(j, "overview", m.Overview);
  PutOmitEmpty(j, "genres", m.Genres);
  PutOmitEmpty(j, "regions", m.Regions);
  j["adult"] = m.Adult;
  PutOmitEmpty(j, "language", m.Language);
  PutOmitEmpty(j, "contentRating", m.ContentRating);
  PutOmitEmpty(j, "status", m.Status);
  PutOmitEmpty(j, "releaseDate", m.ReleaseDate);
  PutOmitEmpty(j, "productionYear", m.ProductionYear);
  PutOmitEmpty(j, "durationSecond", m.DurationSecond);
  PutOmitEmpty(j, "voteAverage", m.VoteAverage);
  PutOmitEmpty(j, "voteCount", m.VoteCount);
  PutOmitEmpty(j, "popularity", m.Popularity);
  PutOmitEmpty(j, "tmdbId", m.TMDBID);
  PutOmitEmpty(j, "posterUrl", m.PosterURL);
  PutOmitEmpty(j, "backdropUrl", m.BackdropURL);
  j["credits"] = m.Credits;
}

}  // namespace mediameta::model
