#pragma once

#include <memory>
#include <vector>

#include "mcpserver/business/inputs.h"
#include "mcpserver/business/outputs.h"
#include "mcpserver/business/request_context.h"
#include "media/api/responses.h"
#include "media/domain/media_item.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/error.h"

namespace mcpserver::business {

// The catalogue tools: each call resolves the caller's "media" service and
// reads through its querier, or matches through its operator. Input checks
// come before the service is resolved.
class MediaTools {
 public:
  explicit MediaTools(std::shared_ptr<runtime::servicemanager::ServiceManager> sm) : sm_(std::move(sm)) {}

  util::Result<MediaListOutput> ListMedia(const RequestContext& rc, const ListMediaInput& in) const;
  util::Result<SearchMediaOutput> SearchMedia(const RequestContext& rc, const SearchMediaInput& in) const;
  util::Result<media::api::MediaFacetsResponse> GetMediaFacets(const RequestContext& rc,
                                                               const ListMediaInput& in) const;
  util::Result<media::api::MediaGenreOverviewResponse> ListGenreOverviews(const RequestContext& rc,
                                                                          const EmptyInput& in) const;
  util::Result<media::api::MediaYearOverviewResponse> ListYearOverviews(const RequestContext& rc,
                                                                        const EmptyInput& in) const;
  util::Result<MediaItemOutput> GetMediaDetail(const RequestContext& rc, const MediaDetailInput& in) const;
  // Only the live film, episode or plain video at exactly that path (as
  // stored: relative to the home, with a leading "/").
  util::Result<MediaItemOutput> GetMediaByPath(const RequestContext& rc, const MediaPathInput& in) const;
  // Run in the call, outside the match-task queue, to their end.
  util::Result<media::domain::MediaItem> ManualScrapeMovie(const RequestContext& rc,
                                                           const ManualScrapeMovieInput& in) const;
  util::Result<std::vector<media::domain::MediaItem>> ManualScrapeTVSeason(const RequestContext& rc,
                                                                           const ManualScrapeTVSeasonInput& in) const;

 private:
  std::shared_ptr<runtime::servicemanager::ServiceManager> sm_;
};

}  // namespace mcpserver::business
