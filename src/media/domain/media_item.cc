#include "media/domain/media_item.h"

namespace media::domain {

void WriteMediaItemMembers(util::JsonWriter& w, const MediaItem& item) {
  w.Field("id", item.ID);
  w.Field("createdAt", util::FormatRFC3339(item.CreatedAt));
  w.Field("updatedAt", util::FormatRFC3339(item.UpdatedAt));
  w.Field("userId", item.UserID);
  w.Field("path", item.Path);
  w.Field("parentId", item.ParentID);
  w.Field("fileSize", item.FileSize);
  w.Field("itemType", item.ItemType);
  w.Field("title", item.Title);
  w.Field("originalTitle", item.OriginalTitle);
  w.Field("overview", item.Overview);
  w.Field("genres", item.Genres);
  w.Field("regions", item.Regions);
  w.Field("adult", item.Adult);
  w.Field("language", item.Language);
  w.Field("contentRating", item.ContentRating);
  w.Field("productionYear", item.ProductionYear);
  w.Field("durationSeconds", item.DurationSeconds);
  w.Field("voteAverage", item.VoteAverage);
  w.Field("tmdbId", item.TmdbID);
  w.Field("releaseDate", item.ReleaseDate);
  w.Field("parentTmdbId", item.ParentTmdbID);
  w.Field("topTmdbId", item.TopTmdbID);
  w.Field("airDate", item.AirDate);
  w.Field("seasonNumber", item.SeasonNumber);
  w.Field("episodeNumber", item.EpisodeNumber);
  w.Field("seasonEpisodeCount", item.SeasonEpisodeCount);
  w.Field("poster", item.Poster);
  w.Field("backdrop", item.Backdrop);
  w.Key("casts");
  util::WriteJsonArray(w, item.Casts);
  w.Key("videoTracks");
  util::WriteJsonArray(w, item.VideoTracks);
  w.Key("audioTracks");
  util::WriteJsonArray(w, item.AudioTracks);
  w.Key("subtitles");
  util::WriteJsonArray(w, item.Subtitles);
}

void WriteJson(util::JsonWriter& w, const MediaItem& item) {
  w.BeginObject();
  WriteMediaItemMembers(w, item);
  w.EndObject();
}

void to_json(util::Json& j, const MediaItem& item) { j = util::WrittenJson(item); }

}  // namespace media::domain
