#include "mediameta/model/tv_info.h"

#include "mediameta/model/json_omit.h"

namespace mediameta::model {

void to_json(util::Json& j, const TVInfo& t) {
  j = util::Json::object();
  j["level"] = t.Level;
  PutOmitEmpty(j, "seriesTitle", t.SeriesTitle);
  PutOmitEmpty(j, "originalTitle", t.OriginalTitle);
  PutOmitEmpty(j, "episodeTitle", t.EpisodeTitle);
  PutOmitEmpty(j, "overview", t.Overview);
  PutOmitEmpty(j, "genres", t.Genres);
  PutOmitEmpty(j, "regions", t.Regions);
  PutOmitEmpty(j, "language", t.Language);
  PutOmitEmpty(j, "contentRating", t.ContentRating);
  PutOmitEmpty(j, "status", t.Status);
  PutOmitEmpty(j, "firstAirDate", t.FirstAirDate);
  PutOmitEmpty(j, "lastAirDate", t.LastAirDate);
  PutOmitEmpty(j, "releaseDate", t.ReleaseDate);
  PutOmitEmpty(j, "productionYear", t.ProductionYear);
  PutOmitEmpty(j, "durationSecond", t.DurationSecond);
  PutOmitEmpty(j, "seasonNumber", t.SeasonNumber);
  PutOmitEmpty(j, "episodeNumber", t.EpisodeNumber);
  PutOmitEmpty(j, "seasonEpisodeCount", t.SeasonEpisodeCount);
  PutOmitEmpty(j, "voteAverage", t.VoteAverage);
  PutOmitEmpty(j, "voteCount", t.VoteCount);
  PutOmitEmpty(j, "popularity", t.Popularity);
  PutOmitEmpty(j, "tmdbId", t.TMDBID);
  PutOmitEmpty(j, "tmdbSeriesId", t.TMDBSeriesID);
  PutOmitEmpty(j, "tmdbSeasonId", t.TMDBSeasonID);
  PutOmitEmpty(j, "tmdbEpisodeId", t.TMDBEpisodeID);
  PutOmitEmpty(j, "posterUrl", t.PosterURL);
  PutOmitEmpty(j, "backdropUrl", t.BackdropURL);
  j["credits"] = t.Credits;
}

}  // namespace mediameta::model
