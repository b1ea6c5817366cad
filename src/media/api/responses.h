/*
 * Declares the answers of the /media routes as plain aggregates, built by composition: most item
 * answers wrap MediaItemsResponse and add a page, a total or the echoed query around it. Data
 * flows one way, from a service result through a map function or a handler into a record, and from
 * there through its DescribeRecord overload to JSON. Renaming a C++ field leaves the JSON alone,
 * because the keys are spelled out in the descriptions. Moving a field can break the map
 * functions, which fill several records by position.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/domain/cast_info.h"
#include "media/domain/folder_view.h"
#include "media/domain/media_item_type.h"
#include "media/domain/media_list_facets.h"
#include "media/domain/media_list_query.h"
#include "media/domain/overview_items.h"
#include "media/domain/person_detail.h"
#include "media/query/results.h"
#include "media/store/search.h"
#include "mediameta/tmdb/search_candidate.h"
#include "mediameta/tmdb/summaries.h"
#include "medianame/result.h"
#include "util/json.h"
#include "util/json_record.h"

namespace media::api {

using domain::PaginationMeta;

// The page of the related items with the number of all of them.
struct RelatedMediaPaginationMeta {
  int Offset = 0;
  int Limit = 0;
  int64_t Total = 0;
};

// The answers of the /media routes, each written as one JSON object with
// its keys in field order; an embedded record puts its keys in its place.
// Answers that hold items are written as text straight away.

struct MediaItemsResponse {
  // Wrapped in a record of its own so that the "items" key is described once and embedded wherever
  // it is needed.
  query::ItemsWithState Items;
};

// The normalised list query the service used, echoed by its description.
using MediaQueryMeta = domain::NormalizedMediaListQuery;

// Total stands beside Page because the page type is shared with the folder view, which carries no
// total field.
struct MediaListResponse {
  MediaItemsResponse Items;
  PaginationMeta Page;
  int64_t Total = 0;
  MediaQueryMeta Meta;
};

// The trash answers with its items, their total and the echoed query, but without a page record.
struct DeletedMediaListResponse {
  MediaItemsResponse Items;
  int64_t Total = 0;
  MediaQueryMeta Meta;
};

// Echoes the same query type as the list, so a client can match the facets to the list they were
// counted for.
struct MediaFacetsResponse {
  domain::MediaListFacets Facets;
  MediaQueryMeta Meta;
};

struct MediaGenreOverviewResponse {
  std::vector<domain::MediaGenreOverviewItem> Items;
};

struct MediaYearOverviewResponse {
  std::vector<domain::MediaYearOverviewItem> Items;
};

// Filled by position in mapSearchMediaCasts, so the order of the two fields matters.
struct SearchMediaCastResponse {
  domain::MediaCastInfo Cast;
  int64_t WorkCount = 0;
};
// Keeps the order of the store's result.
std::vector<SearchMediaCastResponse> mapSearchMediaCasts(const std::vector<store::MediaSearchCast>& casts);

// Four groups hold items with their state; Casts is the exception and holds people with a count.
// An item group is written straight under its own key, hence no MediaItemsResponse here.
struct SearchMediaGroupsResponse {
  query::ItemsWithState Movies;
  query::ItemsWithState TV;
  query::ItemsWithState Others;
  std::vector<SearchMediaCastResponse> Casts;
  query::ItemsWithState Files;
};

// Carries the hits twice over in shape: Items as one list, Groups split by kind.
struct SearchMediaResponse {
  MediaItemsResponse Items;
  std::string Keyword;
  SearchMediaGroupsResponse Groups;
};

// Its total lives inside Page, unlike MediaListResponse, where it is a field of the answer.
struct RelatedMediaResponse {
  MediaItemsResponse Items;
  RelatedMediaPaginationMeta Page;
  std::string ParentTmdbID;
};

struct DirectoryChildrenResponse {
  MediaItemsResponse Items;
  uint64_t ParentID = 0;
};

// A narrower echo than MediaQueryMeta: it holds only the two parts that FolderViewRequest can set,
// so the answer does not show filters the route never takes.
struct MediaFolderQueryMeta {
  domain::MediaCategory Category;
  domain::MediaListSort Sort;
};
MediaFolderQueryMeta NewMediaFolderQueryMeta(const domain::NormalizedMediaListQuery& query);

// Subfolders and items are separate lists, and Page is one record for the whole answer.
struct MediaFolderViewResponse {
  std::string Path;
  std::vector<domain::MediaFolderDirView> Dirs;
  query::ItemsWithState Items;
  PaginationMeta Page;
  MediaFolderQueryMeta Meta;
};

struct RecentPlayedMediaResponse {
  std::string TmdbID;
  // False until a handler sets it. Item is a plain value, not an optional, so this flag is what
  // tells a real item from a default one; set the two together.
  bool Found = false;
  query::ItemWithState Item;  // written only when found
};

// Cast and Person stay nested under their own keys, so they may share key names without clashing.
struct MediaCastDetailResponse {
  MediaItemsResponse Items;
  domain::MediaCastInfo Cast;
  domain::MediaPersonDetail Person;
};

// One record serves several batch commands; those that keep no files leave KeptFiles empty and its
// key is then not written.
struct BatchMediaCommandResponse {
  int64_t Count = 0;
  // Of a permanent delete: the files left at the rows' paths because they
  // were not the rows' own.
  std::vector<std::string> KeptFiles;
};

// mapManualScrapeCandidates fills this by position: add, remove or move a field only together with
// that function.
struct ManualScrapeCandidateResponse {
  std::string TmdbID;
  std::string Kind;
  int64_t Rank = 0;
  std::string Title;
  std::string OriginalTitle;
  std::vector<std::string> AltTitles;
  std::string Overview;
  std::string ReleaseDate;
  // Comes from the candidate's ProductionYear, separately from ReleaseDate; neither is derived
  // from the other here.
  int64_t Year = 0;
  double Popularity = 0;
  int64_t VoteCount = 0;
  std::string PosterURL;
  std::string BackdropURL;
};

struct ManualScrapeTVSeasonSummaryResponse {
  int64_t SeasonNumber = 0;
  int64_t EpisodeCount = 0;
};

// Also filled by position, in mapManualScrapeTVEpisodes.
struct ManualScrapeTVEpisodeSummaryResponse {
  std::string TmdbID;
  int64_t EpisodeNumber = 0;
  std::string Title;
  std::string Overview;
  std::string AirDate;
  int64_t Runtime = 0;
  double VoteAverage = 0;
  std::string StillURL;
};

// The numbers are not optional and default to 0, so a 0 goes out as a number and not as a missing
// key.
struct ManualScrapeParsePreviewParseResponse {
  std::string Type;
  int64_t Season = 0;
  int64_t Episode = 0;
  int64_t EpisodeEnd = 0;
  std::string SpecialKind;
};

struct ManualScrapeParsePreviewItemResponse {
  uint64_t MediaID = 0;
  domain::MediaItemType ItemType;
  // Empty exactly when the parse failed; ErrorMessage then holds the parser's message.
  std::optional<ManualScrapeParsePreviewParseResponse> Parse;
  std::string ErrorMessage;  // written only when not empty
};

struct ManualScrapeParsePreviewResponse {
  std::vector<ManualScrapeParsePreviewItemResponse> Items;
};

// The three TMDB mappers below give one output per input in the same order, and empty output for
// empty input.
std::vector<ManualScrapeCandidateResponse> mapManualScrapeCandidates(
    const std::vector<mediameta::tmdb::SearchCandidate>& candidates);
std::vector<ManualScrapeTVSeasonSummaryResponse> mapManualScrapeTVSeasons(
    const std::vector<mediameta::tmdb::TVSeasonSummary>& seasons);
std::vector<ManualScrapeTVEpisodeSummaryResponse> mapManualScrapeTVEpisodes(
    const std::vector<mediameta::tmdb::TVEpisodeSummary>& episodes);
// The parser's failure becomes the item's error message.
ManualScrapeParsePreviewItemResponse mapManualScrapeParsePreviewResult(const domain::MediaItem& item,
                                                                       const util::Result<medianame::Result>& parsed);

// The described records, each written from its one description.
util::Record<RelatedMediaPaginationMeta> DescribeRecord(util::TypeTag<RelatedMediaPaginationMeta>);
// A new answer record needs its overload declared here as well as defined, since the files that
// write it see only this header. The tag's template argument is a type of this namespace, so
// argument-dependent lookup finds the overload from generic code in util.
util::Record<MediaFacetsResponse> DescribeRecord(util::TypeTag<MediaFacetsResponse>);
util::Record<MediaGenreOverviewResponse> DescribeRecord(util::TypeTag<MediaGenreOverviewResponse>);
util::Record<MediaYearOverviewResponse> DescribeRecord(util::TypeTag<MediaYearOverviewResponse>);
util::Record<SearchMediaCastResponse> DescribeRecord(util::TypeTag<SearchMediaCastResponse>);
util::Record<MediaFolderQueryMeta> DescribeRecord(util::TypeTag<MediaFolderQueryMeta>);
// Reached mostly through Embed in other descriptions.
util::Record<MediaItemsResponse> DescribeRecord(util::TypeTag<MediaItemsResponse>);
util::Record<MediaListResponse> DescribeRecord(util::TypeTag<MediaListResponse>);
util::Record<DeletedMediaListResponse> DescribeRecord(util::TypeTag<DeletedMediaListResponse>);
util::Record<SearchMediaGroupsResponse> DescribeRecord(util::TypeTag<SearchMediaGroupsResponse>);
util::Record<SearchMediaResponse> DescribeRecord(util::TypeTag<SearchMediaResponse>);
util::Record<RelatedMediaResponse> DescribeRecord(util::TypeTag<RelatedMediaResponse>);
util::Record<DirectoryChildrenResponse> DescribeRecord(util::TypeTag<DirectoryChildrenResponse>);
util::Record<MediaFolderViewResponse> DescribeRecord(util::TypeTag<MediaFolderViewResponse>);
util::Record<RecentPlayedMediaResponse> DescribeRecord(util::TypeTag<RecentPlayedMediaResponse>);
util::Record<MediaCastDetailResponse> DescribeRecord(util::TypeTag<MediaCastDetailResponse>);
util::Record<BatchMediaCommandResponse> DescribeRecord(util::TypeTag<BatchMediaCommandResponse>);
util::Record<ManualScrapeCandidateResponse> DescribeRecord(util::TypeTag<ManualScrapeCandidateResponse>);
util::Record<ManualScrapeTVSeasonSummaryResponse> DescribeRecord(util::TypeTag<ManualScrapeTVSeasonSummaryResponse>);
util::Record<ManualScrapeTVEpisodeSummaryResponse> DescribeRecord(util::TypeTag<ManualScrapeTVEpisodeSummaryResponse>);
util::Record<ManualScrapeParsePreviewParseResponse> DescribeRecord(
    util::TypeTag<ManualScrapeParsePreviewParseResponse>);
util::Record<ManualScrapeParsePreviewItemResponse> DescribeRecord(util::TypeTag<ManualScrapeParsePreviewItemResponse>);
util::Record<ManualScrapeParsePreviewResponse> DescribeRecord(util::TypeTag<ManualScrapeParsePreviewResponse>);

}  // namespace media::api
