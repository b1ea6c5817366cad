/*
 * Turns results of the query, store, TMDB and name-parsing layers into the answer records of the
 * /media routes, and tells for each record which JSON keys it is written with. The map functions
 * run first, copying foreign structs into records; the DescribeRecord overloads then pair each
 * field with its key in writing order. The TypeTag parameter alone picks the overload, since C++
 * cannot overload on a return type. Embed puts the inner record's keys into the same object, so
 * inner and outer keys share one set of names and must not repeat each other.
 */
#include "media/api/responses.h"

namespace media::api {
// A folder view is narrowed by category and sort alone, so the rest of the normalised query is
// dropped here rather than echoed as if it had been applied.
MediaFolderQueryMeta NewMediaFolderQueryMeta(const domain::NormalizedMediaListQuery& q) {
  return MediaFolderQueryMeta{q.Category, q.Sort};
}

// Gives one entry per cast in the order of the input; an empty input gives an empty list.
std::vector<SearchMediaCastResponse> mapSearchMediaCasts(const std::vector<store::MediaSearchCast>& casts) {
  std::vector<SearchMediaCastResponse> out;
  out.reserve(casts.size());
  // The braces fill SearchMediaCastResponse by position, so this order must follow its
  // declaration: Cast, then WorkCount.
  for (const auto& c : casts) out.push_back({c.Cast, c.WorkCount});
  return out;
}

// Renames as it copies: the candidate's ID becomes TmdbID and its ProductionYear becomes Year. The
// order of the input is kept, nothing is filtered or sorted.
std::vector<ManualScrapeCandidateResponse> mapManualScrapeCandidates(
    const std::vector<mediameta::tmdb::SearchCandidate>& candidates) {
  std::vector<ManualScrapeCandidateResponse> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) {
    // All thirteen values are matched by position with the fields of
    // ManualScrapeCandidateResponse. Neighbours of one type, such as Title and OriginalTitle or
    // PosterURL and BackdropURL, would still compile when swapped, so a field added or moved in
    // the struct must be added or moved here too.
    out.push_back({c.ID, c.Kind, c.Rank, c.Title, c.OriginalTitle, c.AltTitles, c.Overview, c.ReleaseDate,
                   c.ProductionYear, c.Popularity, c.VoteCount, c.PosterURL, c.BackdropURL});
  }
  return out;
}

std::vector<ManualScrapeTVSeasonSummaryResponse> mapManualScrapeTVSeasons(
    const std::vector<mediameta::tmdb::TVSeasonSummary>& seasons) {
  std::vector<ManualScrapeTVSeasonSummaryResponse> out;
  out.reserve(seasons.size());
  // Both values are numbers, so only their order keeps the season number apart from the episode
  // count.
  for (const auto& s : seasons) out.push_back({s.SeasonNumber, s.EpisodeCount});
  return out;
}

std::vector<ManualScrapeTVEpisodeSummaryResponse> mapManualScrapeTVEpisodes(
    const std::vector<mediameta::tmdb::TVEpisodeSummary>& episodes) {
  std::vector<ManualScrapeTVEpisodeSummaryResponse> out;
  out.reserve(episodes.size());
  for (const auto& e : episodes) {
    // Filled by position again; Title, Overview and AirDate are three strings in a row that the
    // compiler cannot tell apart.
    out.push_back({e.TMDBID, e.EpisodeNumber, e.Title, e.Overview, e.AirDate, e.Runtime, e.VoteAverage, e.StillURL});
  }
  return out;
}

// Folds success and failure into one record: a failed parse is data of the item, not an error
// returned to the caller, so the item keeps its id and type either way. The result has either
// Parse or the message set, never both.
ManualScrapeParsePreviewItemResponse mapManualScrapeParsePreviewResult(const domain::MediaItem& item,
                                                                       const util::Result<medianame::Result>& parsed) {
  // Starts with no parse and no message; exactly one of the branches below then fills its part.
  ManualScrapeParsePreviewItemResponse out{item.ID, item.ItemType, std::nullopt, ""};
  if (!parsed) {
    out.ErrorMessage = parsed.error().message();
    return out;
  }
  // Zero season or episode numbers are passed on unchanged, and the type goes out as its name
  // instead of the enum's number.
  out.Parse = ManualScrapeParsePreviewParseResponse{std::string(medianame::MediaTypeName(parsed->Type)), parsed->Season,
                                                    parsed->Episode, parsed->EpisodeEnd, parsed->SpecialKind};
  return out;
}

util::Record<RelatedMediaPaginationMeta> DescribeRecord(util::TypeTag<RelatedMediaPaginationMeta>) {
  using T = RelatedMediaPaginationMeta;
  // The total belongs to the page here, so an answer that embeds this record must not add a
  // "total" of its own.
  return util::Record<T>().Field("offset", &T::Offset).Field("limit", &T::Limit).Field("total", &T::Total);
}

util::Record<MediaFacetsResponse> DescribeRecord(util::TypeTag<MediaFacetsResponse>) {
  using T = MediaFacetsResponse;
  // The facets sit under their own key while the echoed query's keys lie beside it.
  return util::Record<T>().Field("facets", &T::Facets).Embed(&T::Meta);
}

util::Record<MediaGenreOverviewResponse> DescribeRecord(util::TypeTag<MediaGenreOverviewResponse>) {
  return util::Record<MediaGenreOverviewResponse>().Field("items", &MediaGenreOverviewResponse::Items);
}

util::Record<MediaYearOverviewResponse> DescribeRecord(util::TypeTag<MediaYearOverviewResponse>) {
  return util::Record<MediaYearOverviewResponse>().Field("items", &MediaYearOverviewResponse::Items);
}

util::Record<SearchMediaCastResponse> DescribeRecord(util::TypeTag<SearchMediaCastResponse>) {
  using T = SearchMediaCastResponse;
  // The cast's own keys and "workCount" form one flat object; MediaCastDetailResponse nests the
  // same cast type under "cast" instead.
  return util::Record<T>().Embed(&T::Cast).Field("workCount", &T::WorkCount);
}

util::Record<MediaFolderQueryMeta> DescribeRecord(util::TypeTag<MediaFolderQueryMeta>) {
  using T = MediaFolderQueryMeta;
  return util::Record<T>().Field("category", &T::Category).Field("sort", &T::Sort);
}

// Supplies the "items" key to every answer that embeds it, so renaming the key here renames it in
// lists, trash, search, related items, directory children and cast details together.
util::Record<MediaItemsResponse> DescribeRecord(util::TypeTag<MediaItemsResponse>) {
  return util::Record<MediaItemsResponse>().Field("items", &MediaItemsResponse::Items);
}

util::Record<MediaListResponse> DescribeRecord(util::TypeTag<MediaListResponse>) {
  using T = MediaListResponse;
  // Three embedded records and one field make a single flat object: "items" first, then the page's
  // keys, "total", and the query's keys last.
  return util::Record<T>().Embed(&T::Items).Embed(&T::Page).Field("total", &T::Total).Embed(&T::Meta);
}

util::Record<DeletedMediaListResponse> DescribeRecord(util::TypeTag<DeletedMediaListResponse>) {
  using T = DeletedMediaListResponse;
  // Has the list's shape without the page's keys.
  return util::Record<T>().Embed(&T::Items).Field("total", &T::Total).Embed(&T::Meta);
}

util::Record<SearchMediaGroupsResponse> DescribeRecord(util::TypeTag<SearchMediaGroupsResponse>) {
  using T = SearchMediaGroupsResponse;
  // Uses Field for all five groups, with no OmitEmpty, so a group without hits keeps its key.
  return util::Record<T>()
      .Field("movies", &T::Movies)
      .Field("tv", &T::TV)
      .Field("others", &T::Others)
      .Field("casts", &T::Casts)
      .Field("files", &T::Files);
}

util::Record<SearchMediaResponse> DescribeRecord(util::TypeTag<SearchMediaResponse>) {
  using T = SearchMediaResponse;
  // "items" lies at the top level and the grouped hits one level down under "groups".
  return util::Record<T>().Embed(&T::Items).Field("keyword", &T::Keyword).Field("groups", &T::Groups);
}

util::Record<RelatedMediaResponse> DescribeRecord(util::TypeTag<RelatedMediaResponse>) {
  using T = RelatedMediaResponse;
  // The "total" key arrives through the embedded page, not through a field named here.
  return util::Record<T>().Embed(&T::Items).Embed(&T::Page).Field("parentTmdbId", &T::ParentTmdbID);
}

util::Record<DirectoryChildrenResponse> DescribeRecord(util::TypeTag<DirectoryChildrenResponse>) {
  using T = DirectoryChildrenResponse;
  return util::Record<T>().Embed(&T::Items).Field("parentId", &T::ParentID);
}

util::Record<MediaFolderViewResponse> DescribeRecord(util::TypeTag<MediaFolderViewResponse>) {
  using T = MediaFolderViewResponse;
  // Items is a bare ItemsWithState in this record, not a MediaItemsResponse, so it needs Field
  // with a key where the other item answers use Embed.
  return util::Record<T>()
      .Field("path", &T::Path)
      .Field("dirs", &T::Dirs)
      .Field("items", &T::Items)
      .Embed(&T::Page)
      .Embed(&T::Meta);
}

util::Record<RecentPlayedMediaResponse> DescribeRecord(util::TypeTag<RecentPlayedMediaResponse>) {
  using T = RecentPlayedMediaResponse;
  // "found" is written even when false, so a client can tell "nothing played" from a missing key.
  return util::Record<T>().Field("tmdbId", &T::TmdbID).Field("found", &T::Found).OmitEmpty("item", &T::Item);
}

util::Record<MediaCastDetailResponse> DescribeRecord(util::TypeTag<MediaCastDetailResponse>) {
  using T = MediaCastDetailResponse;
  return util::Record<T>().Embed(&T::Items).Field("cast", &T::Cast).Field("person", &T::Person);
}

util::Record<BatchMediaCommandResponse> DescribeRecord(util::TypeTag<BatchMediaCommandResponse>) {
  // "keptFiles" drops out when the list is empty, so commands that leave it unfilled answer with
  // the count alone.
  return util::Record<BatchMediaCommandResponse>()
      .Field("count", &BatchMediaCommandResponse::Count)
      .OmitEmpty("keptFiles", &BatchMediaCommandResponse::KeptFiles);
}

util::Record<ManualScrapeCandidateResponse> DescribeRecord(util::TypeTag<ManualScrapeCandidateResponse>) {
  using T = ManualScrapeCandidateResponse;
  return util::Record<T>()
      .Field("tmdbId", &T::TmdbID)
      .Field("kind", &T::Kind)
      .Field("rank", &T::Rank)
      .Field("title", &T::Title)
      .Field("originalTitle", &T::OriginalTitle)
      .Field("altTitles", &T::AltTitles)
      .Field("overview", &T::Overview)
      .Field("releaseDate", &T::ReleaseDate)
      .Field("year", &T::Year)
      .Field("popularity", &T::Popularity)
      .Field("voteCount", &T::VoteCount)
      .Field("posterUrl", &T::PosterURL)
      .Field("backdropUrl", &T::BackdropURL);
}

util::Record<ManualScrapeTVSeasonSummaryResponse> DescribeRecord(util::TypeTag<ManualScrapeTVSeasonSummaryResponse>) {
  using T = ManualScrapeTVSeasonSummaryResponse;
  return util::Record<T>().Field("seasonNumber", &T::SeasonNumber).Field("episodeCount", &T::EpisodeCount);
}

util::Record<ManualScrapeTVEpisodeSummaryResponse> DescribeRecord(util::TypeTag<ManualScrapeTVEpisodeSummaryResponse>) {
  using T = ManualScrapeTVEpisodeSummaryResponse;
  return util::Record<T>()
      .Field("tmdbId", &T::TmdbID)
      .Field("episodeNumber", &T::EpisodeNumber)
      .Field("title", &T::Title)
      .Field("overview", &T::Overview)
      .Field("airDate", &T::AirDate)
      .Field("runtime", &T::Runtime)
      .Field("voteAverage", &T::VoteAverage)
      .Field("stillUrl", &T::StillURL);
}

util::Record<ManualScrapeParsePreviewParseResponse> DescribeRecord(
    util::TypeTag<ManualScrapeParsePreviewParseResponse>) {
  using T = ManualScrapeParsePreviewParseResponse;
  return util::Record<T>()
      .Field("type", &T::Type)
      .Field("season", &T::Season)
      .Field("episode", &T::Episode)
      .Field("episodeEnd", &T::EpisodeEnd)
      .Field("specialKind", &T::SpecialKind);
}

util::Record<ManualScrapeParsePreviewItemResponse> DescribeRecord(util::TypeTag<ManualScrapeParsePreviewItemResponse>) {
  using T = ManualScrapeParsePreviewItemResponse;
  // The mapper fills only one of the last two fields, so a client sees "parse" or "errorMessage"
  // depending on how the parse went.
  return util::Record<T>()
      .Field("mediaId", &T::MediaID)
      .Field("itemType", &T::ItemType)
      .OmitEmpty("parse", &T::Parse)
      .OmitEmpty("errorMessage", &T::ErrorMessage);
}

util::Record<ManualScrapeParsePreviewResponse> DescribeRecord(util::TypeTag<ManualScrapeParsePreviewResponse>) {
  return util::Record<ManualScrapeParsePreviewResponse>().Field("items", &ManualScrapeParsePreviewResponse::Items);
}

}  // namespace media::api
