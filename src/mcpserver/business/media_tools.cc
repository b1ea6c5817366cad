/*
 * Runs the catalogue tools on behalf of one user. A method checks its input, resolves the media
 * manager of rc.UserID, calls the querier, store or operator, and shapes the answer; the first
 * error ends the call and is returned unchanged. Ids too large to be stored are refused only after
 * the manager is resolved, so a failure to resolve it is reported first. No state is kept between
 * calls apart from the service manager pointer.
 */
#include "mcpserver/business/media_tools.h"

#include <algorithm>

#include "mcpserver/business/catalogue_id.h"
#include "media/store/errors.h"
#include "media/user_media_manager.h"
#include "util/text.h"

namespace mcpserver::business {
util::Result<MediaListOutput> MediaTools::ListMedia(const RequestContext& rc, const ListMediaInput& in) const {
  // Yields the normalised query, which both drives the read and is echoed in the result, so the
  // client sees the filters as they were applied.
  auto query = media::domain::ValidateMediaListQuery(in.Query);
  if (!query) return util::Fail(query.error());
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // The same page object goes to the querier and into the result.
  media::domain::PaginationMeta page = media::domain::PaginationMeta::Of(in.Offset.value, in.Limit.value);
  auto result = (*manager)->QuerierService()->ListMediaWithState(*query, page);
  if (!result) return util::Fail(result.error());
  // The query is moved out only here, after the querier has finished with it. The inner braces
  // build the MediaItemsOutput that wraps the list.
  return MediaListOutput{{mapMediaItemOutputs(result->Items)}, page, result->Total, std::move(*query)};
}

util::Result<SearchMediaOutput> MediaTools::SearchMedia(const RequestContext& rc, const SearchMediaInput& in) const {
  // The trimmed text is what is searched and echoed: " dune " becomes "dune", and a keyword of
  // blanks is refused as missing.
  std::string keyword = util::TrimmedCopy(in.Keyword);
  if (keyword.empty()) return util::Fail("keyword is required");
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  auto result = (*manager)->QuerierService()->SearchMediaByCategoryWithState(keyword);
  if (!result) return util::Fail(result.error());
  // Filled by position: the items, the keyword, then the groups as Movies, TV, Others, Casts,
  // Files. Four of the groups have the same type, so swapping two of them would compile and
  // mislabel the results.
  return SearchMediaOutput{
      {mapMediaItemOutputs(result->Items)},
      keyword,
      {mapMediaItemOutputs(result->Movies), mapMediaItemOutputs(result->TV), mapMediaItemOutputs(result->Others),
       media::api::mapSearchMediaCasts(result->Casts), mapMediaItemOutputs(result->Files)}};
}

util::Result<media::api::MediaFacetsResponse> MediaTools::GetMediaFacets(const RequestContext& rc,
                                                                         const ListMediaInput& in) const {
  // Takes the same input as ListMedia, but offset and limit are not read: the facets depend on the
  // filters alone.
  auto query = media::domain::ValidateMediaListQuery(in.Query);
  if (!query) return util::Fail(query.error());
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  auto facets = (*manager)->QuerierService()->GetMediaFacets(*query);
  if (!facets) return util::Fail(facets.error());
  return media::api::MediaFacetsResponse{std::move(*facets), std::move(*query)};
}

util::Result<media::api::MediaGenreOverviewResponse> MediaTools::ListGenreOverviews(const RequestContext& rc,
                                                                                    const EmptyInput&) const {
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // The overviews are already in their output form and are moved into the response without
  // mapping.
  auto items = (*manager)->QuerierService()->ListMediaGenreOverviews();
  if (!items) return util::Fail(items.error());
  return media::api::MediaGenreOverviewResponse{std::move(*items)};
}

util::Result<media::api::MediaYearOverviewResponse> MediaTools::ListYearOverviews(const RequestContext& rc,
                                                                                  const EmptyInput&) const {
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  auto items = (*manager)->QuerierService()->ListMediaYearOverviews();
  if (!items) return util::Fail(items.error());
  return media::api::MediaYearOverviewResponse{std::move(*items)};
}

util::Result<MediaItemOutput> MediaTools::GetMediaDetail(const RequestContext& rc, const MediaDetailInput& in) const {
  if (in.MediaID == 0) return util::Fail("mediaId is required");
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // Answered with the not-found error, so the querier never receives an id above the signed 64-bit
  // range.
  if (BeyondStoredIDs(in.MediaID)) return util::Fail(media::store::kErrRecordNotFound);
  auto item = (*manager)->QuerierService()->GetMediaByIDWithState(in.MediaID);
  if (!item) return util::Fail(item.error());
  // The first dereference opens the result, the second the pointer in it, so a successful read
  // must hold a non-null item.
  return mapMediaItemOutput(**item);
}

util::Result<MediaItemOutput> MediaTools::GetMediaByPath(const RequestContext& rc, const MediaPathInput& in) const {
  std::string path = util::TrimmedCopy(in.Path);
  if (path.empty()) return util::Fail("path is required");
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // Two reads: the store turns the path into a row of this user, then the querier loads that id
  // with the user's state. If the item is gone by the second read, that error is returned.
  auto found = (*manager)->Store()->GetFileBackedMediaByPath(rc.UserID, path, false);
  if (!found) return util::Fail(found.error());
  auto item = (*manager)->QuerierService()->GetMediaByIDWithState(found->ID);
  if (!item) return util::Fail(item.error());
  return mapMediaItemOutput(**item);
}

util::Result<media::domain::MediaItem> MediaTools::ManualScrapeMovie(const RequestContext& rc,
                                                                     const ManualScrapeMovieInput& in) const {
  if (in.MediaID == 0) return util::Fail("mediaId is required");
  std::string movie_id = util::TrimmedCopy(in.MovieTmdbID);
  if (movie_id.empty()) return util::Fail("movieTmdbId is required");
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  if (BeyondStoredIDs(in.MediaID)) return util::Fail(media::store::kErrRecordNotFound);
  // Returns the operator's result directly, a plain item without the user's state.
  return (*manager)->OperatorService()->ManualScrapeMovie(in.MediaID, movie_id);
}

util::Result<std::vector<media::domain::MediaItem>> MediaTools::ManualScrapeTVSeason(
    const RequestContext& rc, const ManualScrapeTVSeasonInput& in) const {
  std::string series_id = util::TrimmedCopy(in.SeriesTmdbID);
  if (series_id.empty()) return util::Fail("seriesTmdbId is required");
  if (in.SeasonNumber <= 0) return util::Fail("seasonNumber is required");
  auto manager = media::GetUserMediaManager(*sm_, rc.UserID);
  if (!manager) return util::Fail(manager.error());
  // One id out of range refuses the whole batch before the operator starts, so nothing is matched
  // in part. An empty list passes this test and goes on to the operator.
  if (std::ranges::any_of(in.Bindings, [](const auto& b) { return BeyondStoredIDs(b.MediaID); })) {
    return util::Fail(media::store::kErrRecordNotFound);
  }
  std::vector<media::command::ManualScrapeTVBinding> bindings;
  bindings.reserve(in.Bindings.size());
  // Copies the tool's bindings into the command's own type, keeping their order and any
  // duplicates.
  for (const auto& b : in.Bindings) bindings.push_back({b.MediaID, b.EpisodeNumber});
  return (*manager)->OperatorService()->ManualScrapeTVSeason(series_id, in.SeasonNumber, bindings);
}

}  // namespace mcpserver::business
