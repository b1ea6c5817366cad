/*
 * Lists which columns of a catalogue row appear in its JSON and under which keys;
 * MediaItemWithState reuses the list through EmbedBase.
 */
#include "media/domain/media_item.h"

namespace media::domain {

util::Record<MediaItem> DescribeRecord(util::TypeTag<MediaItem>) {
  using T = MediaItem;
  // Keys are answered in the order of these calls, with the inherited TMDB facts between
  // "originalTitle" and "adult". DeletedAt, FileModTime, FileDevice, FileInode, ManualMatch and
  // GoneAt have no call and so stay out of the JSON. A member added to MediaItem stays out as well
  // until it gets a call here.
  return util::Record<T>()
      .Field("id", &T::ID)
      .Field("createdAt", &T::CreatedAt)
      .Field("updatedAt", &T::UpdatedAt)
      .Field("userId", &T::UserID)
      .Field("path", &T::Path)
      .Field("parentId", &T::ParentID)
      .Field("fileSize", &T::FileSize)
      .Field("itemType", &T::ItemType)
      .Field("title", &T::Title)
      .Field("originalTitle", &T::OriginalTitle)
      .BaseFields<mediameta::model::TMDBFacts>()
      .Field("adult", &T::Adult)
      .Field("language", &T::Language)
      .Field("contentRating", &T::ContentRating)
      .Field("productionYear", &T::ProductionYear)
      .Field("durationSeconds", &T::DurationSeconds)
      .Field("voteAverage", &T::VoteAverage)
      .Field("tmdbId", &T::TmdbID)
      .Field("releaseDate", &T::ReleaseDate)
      .Field("parentTmdbId", &T::ParentTmdbID)
      .Field("topTmdbId", &T::TopTmdbID)
      .Field("airDate", &T::AirDate)
      .Field("seasonNumber", &T::SeasonNumber)
      .Field("episodeNumber", &T::EpisodeNumber)
      .Field("seasonEpisodeCount", &T::SeasonEpisodeCount)
      .Field("poster", &T::Poster)
      .Field("backdrop", &T::Backdrop)
      .Field("casts", &T::Casts)
      .Field("videoTracks", &T::VideoTracks)
      .Field("audioTracks", &T::AudioTracks)
      .Field("subtitles", &T::Subtitles);
}

}  // namespace media::domain
