// GET handlers over the user's catalogue querier; none changes anything.
#include "http/response.h"
#include "media/api/handler.h"
#include "media/api/requests.h"
#include "media/api/responses.h"
#include "util/text.h"

namespace media::api {
namespace {
namespace read_handlers_cc {

// Room for a list answer, so that its text is not moved while it grows;
// pages reserved but never written cost nothing.
size_t AnswerBytes(const query::ItemsWithState& items) { return 8192 * items.size(); }

}  // namespace read_handlers_cc
}  // namespace

// Refuses bad input in two steps before a manager is looked up: Bind checks the texts and their
// ranges, then Validate turns the raw query into the normalized one. The querier gets that
// normalized query, and the answer repeats it beside the page and total.
void Handler::ListMedia(http::Context& c) const {
  ListMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  auto query = req.Validate();
  if (!query) return respondInvalid(c, query.error());
  PaginationMeta page = req.Pagination();
  withMediaManager(c, [&](const Manager& m) {
    auto result = m.QuerierService()->ListMediaWithState(*query, page);
    if (!result) return respondMediaReadError(c, result.error());
    // The reserve is 8192 bytes an item, so a page of 50 items asks for 409600 bytes. It is a
    // starting size taken from the item count, not a measured length.
    http::SuccessWithWritten(c, MediaListResponse{{result->Items}, page, result->Total, *query},
                             read_handlers_cc::AnswerBytes(result->Items));
  });
}

// Takes the same request as ListMedia, so offset and limit are still bound and range-checked. Only
// the normalized query goes to the querier, so the page asked for does not change the facets.
void Handler::GetMediaFacets(http::Context& c) const {
  ListMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  auto query = req.Validate();
  if (!query) return respondInvalid(c, query.error());
  withMediaManager(c, [&](const Manager& m) {
    auto facets = m.QuerierService()->GetMediaFacets(*query);
    if (!facets) return respondMediaReadError(c, facets.error());
    http::SuccessWithData(c, MediaFacetsResponse{std::move(*facets), *query});
  });
}

void Handler::ListMediaGenres(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    auto items = m.QuerierService()->ListMediaGenreOverviews();
    if (!items) return http::InternalServerErrorWithError(c, items.error());
    http::SuccessWithData(c, MediaGenreOverviewResponse{std::move(*items)});
  });
}

void Handler::ListMediaYears(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) {
    auto items = m.QuerierService()->ListMediaYearOverviews();
    if (!items) return http::InternalServerErrorWithError(c, items.error());
    http::SuccessWithData(c, MediaYearOverviewResponse{std::move(*items)});
  });
}

void Handler::SearchMedia(http::Context& c) const {
  SearchMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  std::string keyword(util::TrimSpace(req.Keyword));
  // Bind hands the keyword over untrimmed, so one made of spaces is caught here instead of being
  // searched for as empty text.
  if (keyword.empty()) return respondInvalid(c, util::Error("keyword is required"));
  withMediaManager(c, [&](const Manager& m) {
    auto found = m.QuerierService()->SearchMediaByCategoryWithState(keyword);
    if (!found) return http::InternalServerErrorWithError(c, found.error());
    http::SuccessWithWritten(c, SearchMediaResponse{{found->Items},
                                                    keyword,
                                                    {found->Movies, found->TV, found->Others,
                                                     mapSearchMediaCasts(found->Casts), found->Files}});
  });
}

void Handler::ListRelatedMedia(http::Context& c) const {
  ListRelatedMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // Total is unknown until the read is done, so page starts with 0 there and is not const. A
  // request without a limit carries a limit of 0 into the querier.
  RelatedMediaPaginationMeta page = req.Pagination();
  withMediaManager(c, [&](const Manager& m) {
    auto related = m.QuerierService()->ListMediaByParentTmdbIDWithState(req.ParentTmdbID, page.Offset, page.Limit);
    if (!related) return http::InternalServerErrorWithError(c, related.error());
    // Must come before the response is built, or the answer would report a total of 0.
    page.Total = related->Total;
    http::SuccessWithWritten(c, RelatedMediaResponse{{related->Items}, page, req.ParentTmdbID},
                             read_handlers_cc::AnswerBytes(related->Items));
  });
}

// Bind asks for a parent id of 1 or more, so the top level cannot be listed with a parent of 0.
// The request takes no offset or limit.
void Handler::ListDirectoryChildren(http::Context& c) const {
  ListDirectoryChildrenRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  withMediaManager(c, [&](const Manager& m) {
    auto children = m.QuerierService()->ListMediaByParentIDWithState(req.ParentID);
    if (!children) return http::InternalServerErrorWithError(c, children.error());
    http::SuccessWithWritten(c, DirectoryChildrenResponse{{std::move(*children)}, req.ParentID});
  });
}

void Handler::GetFolderView(http::Context& c) const {
  FolderViewRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // Holds only the category and sort of the request. The folder path goes to the querier as a
  // separate argument, and the answer gives the path found in the view, not the one that was sent.
  domain::NormalizedMediaListQuery query = req.Query();
  PaginationMeta page = req.Pagination();
  withMediaManager(c, [&](const Manager& m) {
    auto view = m.QuerierService()->GetFolderViewWithState(req.FolderPath, query, page);
    if (!view) return http::InternalServerErrorWithError(c, view.error());
    http::SuccessWithWritten(
        c, MediaFolderViewResponse{view->Path, view->Dirs, view->Items, page, NewMediaFolderQueryMeta(query)});
  });
}

void Handler::GetRecentPlayedMedia(http::Context& c) const {
  GetRecentPlayedMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  withMediaManager(c, [&](const Manager& m) {
    auto item = m.QuerierService()->FindRecentPlayedMediaByTmdbIDWithState(req.TmdbID);
    if (!item) return http::InternalServerErrorWithError(c, item.error());
    // An item never played is not an error: the querier's null pointer becomes a false flag in a
    // successful answer, so a client has to read the flag before the item.
    http::SuccessWithWritten(c, RecentPlayedMediaResponse{req.TmdbID, *item != nullptr, *item});
  });
}

void Handler::GetCastDetail(http::Context& c) const {
  std::string tmdb_id;
  if (auto bound = BindTrimmedPathText(c, "tmdbId", &tmdb_id); !bound) return respondInvalid(c, bound.error());
  if (tmdb_id.empty()) return respondInvalid(c, util::Error("cast tmdb id is required"));
  withMediaManager(c, [&](const Manager& m) {
    auto detail = m.QuerierService()->GetCastDetailWithState(c.RequestContext(), tmdb_id);
    if (!detail) return http::InternalServerErrorWithError(c, detail.error());
    // Three outcomes are kept apart: a failed read is a server error, a read that found no such
    // person is a 404, and only the rest is written as a detail.
    if (!detail->Found) return http::NotFound(c, "cast not found");
    http::SuccessWithWritten(c, MediaCastDetailResponse{{detail->Works}, detail->Cast, detail->Person});
  });
}

void Handler::ListDeletedMedia(http::Context& c) const {
  ListMediaRequest req;
  if (auto bound = Bind(c, &req); !bound) return respondInvalid(c, bound.error());
  // Stricter than the Validate used by ListMedia, because the trash list takes fewer filters.
  // Offset and limit are bound as well, but only the query is passed on to the trash read.
  auto query = req.ValidateDeletedList();
  if (!query) return respondInvalid(c, query.error());
  withMediaManager(c, [&](const Manager& m) {
    auto trash = m.QuerierService()->ListDeletedMediaWithState(*query);
    if (!trash) return http::InternalServerErrorWithError(c, trash.error());
    http::SuccessWithWritten(c, DeletedMediaListResponse{{trash->Items}, trash->Total, *query},
                             read_handlers_cc::AnswerBytes(trash->Items));
  });
}

void Handler::GetMedia(http::Context& c) const {
  // Nothing is answered here when there is no id, so parseMediaIDParam has to have sent the
  // refusal itself.
  std::optional<uint64_t> id = parseMediaIDParam(c);
  if (!id) return;
  withMediaManager(c, [&](const Manager& m) {
    auto item = m.QuerierService()->GetMediaByIDWithState(*id);
    if (!item) return respondMediaReadError(c, item.error());
    // The first star opens the result and the second follows the pointer inside it, so a missing
    // row has to arrive as an error and not as a null pointer.
    http::SuccessWithWritten(c, **item);
  });
}

}  // namespace media::api
