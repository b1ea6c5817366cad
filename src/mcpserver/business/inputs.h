/*
 * Holds the argument structs of the tools, each paired with a DescribeRecord overload that names
 * its JSON keys and gives the text shown for them. The structs only carry values. Rules such as
 * non-zero ids or non-blank text are applied later, by the tool methods that receive them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mcpserver/record.h"
#include "media/domain/media_list_query.h"

namespace mcpserver::business {

// The arguments of each tool. Every property is required, so a tool without
// arguments takes an empty object and nothing else.

struct EmptyInput {};

struct LibraryItemsInput {
  // Zero doubles as the default and as "not given": GetLibraryItems refuses it.
  uint64_t LibraryID = 0;
};

struct SearchMediaInput {
  std::string Keyword;
};

struct MediaDetailInput {
  uint64_t MediaID = 0;
};

struct MediaPathInput {
  std::string Path;
};

struct ManualScrapeMovieInput {
  uint64_t MediaID = 0;
  // Text, not a number; ManualScrapeMovie trims it and refuses a blank one.
  std::string MovieTmdbID;
};

struct ManualScrapeTVBindingToolInput {
  uint64_t MediaID = 0;
  int EpisodeNumber = 0;
};

struct ManualScrapeTVSeasonInput {
  std::string SeriesTmdbID;
  // ManualScrapeTVSeason refuses zero and negative numbers alike.
  int SeasonNumber = 0;
  std::vector<ManualScrapeTVBindingToolInput> Bindings;
};

// The page and the catalogue list query of movie_list_media and
// movie_get_media_facets.
struct ListMediaInput {
  // Both page values are handed to PaginationMeta::Of as they are; nothing in this struct applies
  // the default or the maximum named in the description below.
  SaturatedInt Offset;
  SaturatedInt Limit;
  media::domain::MediaListQuery Query;
};

// An empty Record describes an object without keys.
inline Record<EmptyInput> DescribeRecord(TypeTag<EmptyInput>) { return {}; }

inline Record<LibraryItemsInput> DescribeRecord(TypeTag<LibraryItemsInput>) {
  return Record<LibraryItemsInput>().Field("libraryId", &LibraryItemsInput::LibraryID, "媒体库 ID");
}

inline Record<SearchMediaInput> DescribeRecord(TypeTag<SearchMediaInput>) {
  return Record<SearchMediaInput>().Field("keyword", &SearchMediaInput::Keyword, "搜索关键词");
}

inline Record<MediaDetailInput> DescribeRecord(TypeTag<MediaDetailInput>) {
  return Record<MediaDetailInput>().Field("mediaId", &MediaDetailInput::MediaID, "媒体 ID");
}

inline Record<MediaPathInput> DescribeRecord(TypeTag<MediaPathInput>) {
  return Record<MediaPathInput>().Field("path", &MediaPathInput::Path, "媒体文件路径");
}

inline Record<ManualScrapeMovieInput> DescribeRecord(TypeTag<ManualScrapeMovieInput>) {
  return Record<ManualScrapeMovieInput>()
      .Field("mediaId", &ManualScrapeMovieInput::MediaID, "待手动匹配的媒体 ID")
      .Field("movieTmdbId", &ManualScrapeMovieInput::MovieTmdbID, "目标电影的 TMDB ID");
}

inline Record<ManualScrapeTVBindingToolInput> DescribeRecord(TypeTag<ManualScrapeTVBindingToolInput>) {
  return Record<ManualScrapeTVBindingToolInput>()
      .Field("mediaId", &ManualScrapeTVBindingToolInput::MediaID, "待匹配的媒体 ID")
      .Field("episodeNumber", &ManualScrapeTVBindingToolInput::EpisodeNumber, "目标集号，从 1 开始");
}

inline Record<ManualScrapeTVSeasonInput> DescribeRecord(TypeTag<ManualScrapeTVSeasonInput>) {
  // The elements of "bindings" take their schema from the overload above.
  return Record<ManualScrapeTVSeasonInput>()
      .Field("seriesTmdbId", &ManualScrapeTVSeasonInput::SeriesTmdbID, "目标剧集的 TMDB ID")
      .Field("seasonNumber", &ManualScrapeTVSeasonInput::SeasonNumber, "目标季号，从 1 开始")
      .Field("bindings", &ManualScrapeTVSeasonInput::Bindings, "当前批次媒体与目标剧集集号的绑定列表");
}

inline Record<ListMediaInput> DescribeRecord(TypeTag<ListMediaInput>) {
  // The query is embedded, so its filters are given beside offset and limit and not in a nested
  // object.
  return Record<ListMediaInput>()
      .Field("offset", &ListMediaInput::Offset, "分页偏移，从 0 开始")
      .Field("limit", &ListMediaInput::Limit, "分页大小，默认 50，最大 200")
      .Embed(&ListMediaInput::Query);
}

}  // namespace mcpserver::business
