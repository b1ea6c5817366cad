/*
 * Describes, key by key, the JSON shape of media and library records owned by other modules. An
 * overload is picked by its TypeTag argument, which carries a type and no value, and returns a
 * Record that pairs key names with member pointers. Field names a key that is present in the
 * output, OmitEmpty one that may be left out, and Embed puts the keys of a member record beside
 * the record's own. Larger records build on smaller ones, so a key added to a small record also
 * appears wherever that record is embedded, and must not clash with the keys there.
 */
#pragma once

#include "mcpserver/record.h"
#include "media/api/responses.h"
#include "media/domain/cast_info.h"
#include "media/domain/cover_item.h"
#include "media/domain/media_item.h"
#include "media/domain/media_item_with_state.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/overview_items.h"
#include "media/domain/season_summary.h"
#include "media/domain/tracks.h"
#include "medialib/domain/media_library.h"

namespace mcpserver {

// The JSON fields of the catalogue and library records that tool results
// carry, for their schemas. The records write themselves with their own
// to_json; these descriptions must list the same keys, which the output
// schema check of every call confirms.

inline Record<media::domain::MediaCastInfo> DescribeRecord(TypeTag<media::domain::MediaCastInfo>) {
  using T = media::domain::MediaCastInfo;
  // No key here is certain to be present: all ten use OmitEmpty, so an entry with nothing filled
  // in is still valid. Changing one to Field would make the schema demand a key that the record
  // may leave out.
  return Record<T>()
      .OmitEmpty("tmdbId", &T::TmdbID)
      .OmitEmpty("creditId", &T::CreditID)
      .OmitEmpty("name", &T::Name)
      .OmitEmpty("originalName", &T::OriginalName)
      .OmitEmpty("gender", &T::Gender)
      .OmitEmpty("knownForDepartment", &T::KnownForDepartment)
      .OmitEmpty("profileUrl", &T::ProfileURL)
      .OmitEmpty("popularity", &T::Popularity)
      .OmitEmpty("character", &T::Character)
      .OmitEmpty("order", &T::Order);
}

inline Record<media::domain::MediaVideoInfo> DescribeRecord(TypeTag<media::domain::MediaVideoInfo>) {
  using T = media::domain::MediaVideoInfo;
  // The id, the source and the picture measurements are present even when they are zero or blank.
  // Only trackId, format and profile may be missing, so a client must not rely on those three.
  return Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("profile", &T::Profile)
      .Field("width", &T::Width)
      .Field("height", &T::Height)
      .Field("bitrate", &T::Bitrate)
      .Field("frameRate", &T::FrameRate)
      .Field("colorDepth", &T::ColorDepth)
      .Field("dynamicRange", &T::DynamicRange);
}

inline Record<media::domain::MediaAudioInfo> DescribeRecord(TypeTag<media::domain::MediaAudioInfo>) {
  using T = media::domain::MediaAudioInfo;
  // Shares its first keys with the subtitle record below but has no path. The format, language and
  // title may each be missing on their own.
  return Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title);
}

inline Record<media::domain::MediaSubtitleInfo> DescribeRecord(TypeTag<media::domain::MediaSubtitleInfo>) {
  using T = media::domain::MediaSubtitleInfo;
  // Unlike the path of a media item, which is a plain Field, the path here can be missing, so a
  // reader has to handle a subtitle without one.
  return Record<T>()
      .Field("id", &T::ID)
      .OmitEmpty("trackId", &T::TrackID)
      .Field("source", &T::Source)
      .OmitEmpty("path", &T::Path)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title);
}

inline Record<media::domain::MediaItem> DescribeRecord(TypeTag<media::domain::MediaItem>) {
  using T = media::domain::MediaItem;
  // The full item, with no optional key: unknown values still appear under their names.
  // MediaItemOutput and MediaPreviewItemOutput embed this record and add "state" and
  // "seasonItems", the former also "previewItems", so none of these names can be used for a new
  // key here.
  return Record<T>()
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
      .Field("overview", &T::Overview)
      .Field("genres", &T::Genres)
      .Field("regions", &T::Regions)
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

inline Record<media::domain::MediaUserStateInfo> DescribeRecord(TypeTag<media::domain::MediaUserStateInfo>) {
  using T = media::domain::MediaUserStateInfo;
  // Tool results hold this record under a "state" key instead of embedding it. Both it and the
  // media item have a durationSeconds, and at one level the two would collide.
  return Record<T>()
      .Field("progressSeconds", &T::ProgressSeconds)
      .Field("durationSeconds", &T::DurationSeconds)
      .Field("selectedSubtitleId", &T::SelectedSubtitleID)
      .Field("selectedAudioId", &T::SelectedAudioID)
      .Field("lastWatchedAt", &T::LastWatchedAt)
      .Field("completedAt", &T::CompletedAt)
      .Field("favoriteAt", &T::FavoriteAt)
      .Field("isFavorite", &T::IsFavorite)
      .Field("isWatched", &T::IsWatched);
}

inline Record<media::domain::MediaSeasonSummary> DescribeRecord(TypeTag<media::domain::MediaSeasonSummary>) {
  using T = media::domain::MediaSeasonSummary;
  // A short form of a season, used for the seasonItems lists. The two counts are separate keys,
  // seasonEpisodeCount and localEpisodeCount, and may differ, so neither can stand in for the
  // other.
  return Record<T>()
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

// One template serves every value type of a facet, and the schema of "value" follows V. A facet
// over a new type needs no overload here, provided that type can itself be described. Being a
// template, it may sit in a header without inline.
template <typename V>
Record<media::domain::MediaFacet<V>> DescribeRecord(TypeTag<media::domain::MediaFacet<V>>) {
  using T = media::domain::MediaFacet<V>;
  return Record<T>().Field("value", &T::Value).Field("count", &T::Count);
}

inline Record<media::domain::MediaListFacets> DescribeRecord(TypeTag<media::domain::MediaListFacets>) {
  using T = media::domain::MediaListFacets;
  // The names are mostly plural where the query record below has the singular, such as "genres"
  // against "genre". Two of them, matchStatus and watchStatus, are spelled the same in both
  // records, which is why the facets response keeps this record under its own key.
  return Record<T>()
      .Field("categories", &T::Categories)
      .Field("genres", &T::Genres)
      .Field("languages", &T::Languages)
      .Field("regions", &T::Regions)
      .Field("years", &T::Years)
      .Field("resolutions", &T::Resolutions)
      .Field("matchStatus", &T::MatchStatus)
      .Field("watchStatus", &T::WatchStatus);
}

inline Record<media::domain::MediaCoverItem> DescribeRecord(TypeTag<media::domain::MediaCoverItem>) {
  using T = media::domain::MediaCoverItem;
  // All seven keys also occur in the full media item with the same spelling, so a client can read
  // a cover with the code it uses for items.
  return Record<T>()
      .Field("id", &T::ID)
      .Field("itemType", &T::ItemType)
      .Field("title", &T::Title)
      .Field("poster", &T::Poster)
      .Field("backdrop", &T::Backdrop)
      .Field("path", &T::Path)
      .Field("productionYear", &T::ProductionYear);
}

inline Record<media::domain::MediaGenreOverviewItem> DescribeRecord(TypeTag<media::domain::MediaGenreOverviewItem>) {
  using T = media::domain::MediaGenreOverviewItem;
  // Same three keys as the year record below. They stay two overloads because the C++ types
  // differ, and the schema of "value" comes from the member of each.
  return Record<T>().Field("value", &T::Value).Field("count", &T::Count).Field("coverItem", &T::CoverItem);
}

inline Record<media::domain::MediaYearOverviewItem> DescribeRecord(TypeTag<media::domain::MediaYearOverviewItem>) {
  using T = media::domain::MediaYearOverviewItem;
  return Record<T>().Field("value", &T::Value).Field("count", &T::Count).Field("coverItem", &T::CoverItem);
}

inline Record<media::api::PaginationMeta> DescribeRecord(TypeTag<media::api::PaginationMeta>) {
  using T = media::api::PaginationMeta;
  // There is no total here: a result that reports one adds it as a key of its own, as
  // MediaListOutput does.
  return Record<T>().Field("offset", &T::Offset).Field("limit", &T::Limit);
}

inline Record<media::api::MediaQueryMeta> DescribeRecord(TypeTag<media::api::MediaQueryMeta>) {
  using T = media::api::MediaQueryMeta;
  // Echoes the list query in twelve keys. It is embedded in both the list result and the facets
  // response, so a new key must avoid "items", "offset", "limit", "total" and "facets".
  return Record<T>()
      .Field("source", &T::Source)
      .Field("libraryId", &T::LibraryID)
      .Field("filter", &T::Filter)
      .Field("category", &T::Category)
      .Field("genre", &T::Genre)
      .Field("language", &T::Language)
      .Field("region", &T::Region)
      .Field("year", &T::Year)
      .Field("resolution", &T::Resolution)
      .Field("matchStatus", &T::MatchStatus)
      .Field("watchStatus", &T::WatchStatus)
      .Field("sort", &T::Sort);
}

inline Record<media::api::MediaFacetsResponse> DescribeRecord(TypeTag<media::api::MediaFacetsResponse>) {
  using T = media::api::MediaFacetsResponse;
  // Gives thirteen top-level keys: "facets" and the twelve of the embedded query.
  return Record<T>().Field("facets", &T::Facets).Embed(&T::Meta);
}

inline Record<media::api::MediaGenreOverviewResponse> DescribeRecord(TypeTag<media::api::MediaGenreOverviewResponse>) {
  // The overviews sit under "items" in an object, which leaves room for further keys beside the
  // list.
  return Record<media::api::MediaGenreOverviewResponse>().Field("items",
                                                                &media::api::MediaGenreOverviewResponse::Items);
}

inline Record<media::api::MediaYearOverviewResponse> DescribeRecord(TypeTag<media::api::MediaYearOverviewResponse>) {
  return Record<media::api::MediaYearOverviewResponse>().Field("items", &media::api::MediaYearOverviewResponse::Items);
}

inline Record<media::api::SearchMediaCastResponse> DescribeRecord(TypeTag<media::api::SearchMediaCastResponse>) {
  using T = media::api::SearchMediaCastResponse;
  // The cast keys are embedded and all optional, while workCount is not. An entry with no cast
  // data and three works is therefore valid as {"workCount": 3}.
  return Record<T>().Embed(&T::Cast).Field("workCount", &T::WorkCount);
}

inline Record<medialib::domain::MediaLibrary> DescribeRecord(TypeTag<medialib::domain::MediaLibrary>) {
  using T = medialib::domain::MediaLibrary;
  // Only the path may be missing. The errorMessage key is a plain Field, so a library without an
  // error still carries it, and a client should test its value and not its presence.
  return Record<T>()
      .Field("id", &T::ID)
      .Field("createdAt", &T::CreatedAt)
      .Field("updatedAt", &T::UpdatedAt)
      .Field("userId", &T::UserID)
      .Field("name", &T::Name)
      .OmitEmpty("path", &T::Path)
      .Field("status", &T::Status)
      .Field("disabled", &T::Disabled)
      .Field("lastChangeTime", &T::LastChangeTime)
      .Field("videoCount", &T::VideoCount)
      .Field("errorMessage", &T::ErrorMessage);
}

}  // namespace mcpserver
