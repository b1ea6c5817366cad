#include "media/domain/media_item.h"

namespace media::domain {

void to_json(util::Json& j, const MediaItem& item) {
  j = util::Json::object();
  j["id"] = item.ID;
  j["createdAt"] = util::FormatRFC3339(item.CreatedAt);
  j["updatedAt"] = util::FormatRFC3339(item.UpdatedAt);
  j["userId"] = item.UserID;
  j["path"] = item.Path;
  j["parentId"] = item.ParentID;
  j["fileSize"] = item.FileSize;
  j["itemType"] = item.ItemType;
  j["title"] = item.Title;
  j["originalTitle"] = item.OriginalTitle;
  j["overview"] = item.Overview;
  j["genres"] = util::JsonArray(item.Genres);
  j["regions"] = util::JsonArray(item.Regions);
  j["adult"] = item.Adult;
  j["language"] = item.Language;
  j["contentRating"] = item.ContentRating;
  j["productionYear"] = item.ProductionYear;
  j["durationSeconds"] = item.DurationSeconds;
  j["voteAverage"] = item.VoteAverage;
  j["tmdbId"] = item.TmdbID;
  j["releaseDate"] = item.ReleaseDate;
  j["parentTmdbId"] = item.ParentTmdbID;
  j["topTmdbId"] = item.TopTmdbID;
  j["airDate"] = item.AirDate;
  j["seasonNumber"] = item.SeasonNumber;
  j["episodeNumber"] = item.EpisodeNumber;
  j["seasonEpisodeCount"] = item.SeasonEpisodeCount;
  j["poster"] = item.Poster;
  j["backdrop"] = item.Backdrop;
  j["casts"] = util::JsonArray(item.Casts);
  j["videoTracks"] = util::JsonArray(item.VideoTracks);
  j["audioTracks"] = util::JsonArray(item.AudioTracks);
  j["subtitles"] = util::JsonArray(item.Subtitles);
}

}  // namespace media::domain
