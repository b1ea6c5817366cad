/*
 * Defines the result types of the catalogue tools, the functions that fill them and the
 * descriptions that give their JSON keys. Querier results pass through mapMediaItemOutputs into
 * MediaItemOutput values, which the list, search and library results then wrap. The structs are
 * filled by position elsewhere, so reordering members means changing those initialisers too.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mcpserver/record.h"
#include "media/api/responses.h"
#include "media/domain/media_item.h"
#include "media/domain/media_item_with_state.h"
#include "media/domain/season_summary.h"
#include "media/query/results.h"
#include "medialib/domain/media_library.h"

namespace mcpserver::business {

// The tool results for catalogue items: an item with the user's state as
// plain values one level deep, so that a schema can be derived.

// A first child of a folder item; it carries no preview items of its own.
struct MediaPreviewItemOutput {
  media::domain::MediaItem Item;
  media::domain::MediaUserStateInfo State;
  std::vector<media::domain::MediaSeasonSummary> SeasonItems;
};

struct MediaItemOutput {
  media::domain::MediaItem Item;
  media::domain::MediaUserStateInfo State;
  // A separate element type without previews, since a MediaItemOutput here would make the schema
  // refer to itself.
  std::vector<MediaPreviewItemOutput> PreviewItems;
  std::vector<media::domain::MediaSeasonSummary> SeasonItems;
};

// Wraps the list so that other results can embed it and share one "items" key.
struct MediaItemsOutput {
  std::vector<MediaItemOutput> Items;
};

struct LibraryItemsOutput {
  // Repeats the requested id, so the answer can be read without its request.
  uint64_t LibraryID = 0;
  std::vector<MediaItemOutput> Items;
};

struct MediaListOutput {
  MediaItemsOutput Items;
  media::domain::PaginationMeta Page;
  int64_t Total = 0;
  media::api::MediaQueryMeta Meta;
};

struct SearchMediaGroupsOutput {
  std::vector<MediaItemOutput> Movies;
  std::vector<MediaItemOutput> TV;
  std::vector<MediaItemOutput> Others;
  std::vector<media::api::SearchMediaCastResponse> Casts;
  // A group beside the other four; Items in SearchMediaOutput is filled separately from all of
  // them.
  std::vector<MediaItemOutput> Files;
};

struct SearchMediaOutput {
  MediaItemsOutput Items;
  std::string Keyword;
  SearchMediaGroupsOutput Groups;
};

// Null entries are skipped, at both levels.
MediaItemOutput mapMediaItemOutput(const media::domain::MediaItemWithState& item);
// Keeps the input order, but the result can be shorter: three entries with one null give two.
std::vector<MediaItemOutput> mapMediaItemOutputs(const media::query::ItemsWithState& items);

inline Record<MediaPreviewItemOutput> DescribeRecord(TypeTag<MediaPreviewItemOutput>) {
  using T = MediaPreviewItemOutput;
  return Record<T>().Embed(&T::Item).Field("state", &T::State).OmitEmpty("seasonItems", &T::SeasonItems);
}

inline Record<MediaItemOutput> DescribeRecord(TypeTag<MediaItemOutput>) {
  using T = MediaItemOutput;
  // The item's keys are at the top level, with the state nested. Both lists may be absent, so a
  // client should read a missing previewItems as no previews.
  return Record<T>()
      .Embed(&T::Item)
      .Field("state", &T::State)
      .OmitEmpty("previewItems", &T::PreviewItems)
      .OmitEmpty("seasonItems", &T::SeasonItems);
}

inline Record<MediaItemsOutput> DescribeRecord(TypeTag<MediaItemsOutput>) {
  return Record<MediaItemsOutput>().Field("items", &MediaItemsOutput::Items);
}

inline Record<LibraryItemsOutput> DescribeRecord(TypeTag<LibraryItemsOutput>) {
  return Record<LibraryItemsOutput>()
      .Field("libraryId", &LibraryItemsOutput::LibraryID, "媒体库 ID")
      .Field("items", &LibraryItemsOutput::Items, "媒体库顶层展示条目");
}

inline Record<MediaListOutput> DescribeRecord(TypeTag<MediaListOutput>) {
  using T = MediaListOutput;
  // Three embeds and one field form a single flat object: "items", the page, "total" and the query
  // keys.
  return Record<T>().Embed(&T::Items).Embed(&T::Page).Field("total", &T::Total).Embed(&T::Meta);
}

inline Record<SearchMediaGroupsOutput> DescribeRecord(TypeTag<SearchMediaGroupsOutput>) {
  using T = SearchMediaGroupsOutput;
  // The five groups are plain fields, so a group without hits is still present as an empty list.
  return Record<T>()
      .Field("movies", &T::Movies)
      .Field("tv", &T::TV)
      .Field("others", &T::Others)
      .Field("casts", &T::Casts)
      .Field("files", &T::Files);
}

inline Record<SearchMediaOutput> DescribeRecord(TypeTag<SearchMediaOutput>) {
  using T = SearchMediaOutput;
  // The groups stay nested under "groups", apart from the embedded "items" list.
  return Record<T>().Embed(&T::Items).Field("keyword", &T::Keyword).Field("groups", &T::Groups);
}

}  // namespace mcpserver::business
