/*
 * Binds the paths of the /media group to the methods of one shared Handler. A request passes from
 * the group to a small closure, from there to a const member function, which takes the caller's
 * services from the resolver. Registration runs once per SetupRouter call, and the order of the
 * lines is part of its contract, as fixed paths come before ":id".
 */
#include "media/api/router.h"

#include <memory>

#include "media/api/handler.h"
#include "media/api/match_task_stream.h"
#include "media/api/requests.h"

namespace media::api {

// Subscribes through the caller's manager, then hands the subscription to the free function of the
// same name. The "api::" is needed: inside the class the member's name hides the free one.
void Handler::GetMatchTaskStream(http::Context& c) const {
  withMediaManager(c, [&](const Manager& m) { api::GetMatchTaskStream(c, m.SubscribeMatchTaskStatus()); });
}

void SetupRouter(const http::RouterGroup& group, ManagerResolver resolve) {
  // Every closure holds a copy of this pointer, so the handler, with its resolver and image cache,
  // lives as long as any route does after this function returns.
  auto h = std::make_shared<const Handler>(std::move(resolve), imagecache::Service::NewService());
  // Turns a member function pointer into a callable for the router. Only const methods fit the
  // type, which suits one handler shared by all requests.
  auto bind = [h](void (Handler::*fn)(http::Context&) const) {
    return [h, fn](http::Context& c) { (h.get()->*fn)(c); };
  };
  group.GET("", bind(&Handler::ListMedia));
  group.GET("/facets", bind(&Handler::GetMediaFacets));
  group.GET("/genres", bind(&Handler::ListMediaGenres));
  group.GET("/years", bind(&Handler::ListMediaYears));
  group.GET("/search", bind(&Handler::SearchMedia));
  group.GET("/image", bind(&Handler::GetCachedImage));
  group.GET("/related", bind(&Handler::ListRelatedMedia));
  group.GET("/directory-children", bind(&Handler::ListDirectoryChildren));
  group.GET("/folders", bind(&Handler::GetFolderView));
  group.GET("/recent-played", bind(&Handler::GetRecentPlayedMedia));
  group.GET("/match-tasks/stream", bind(&Handler::GetMatchTaskStream));
  group.GET("/cast/:tmdbId", bind(&Handler::GetCastDetail));
  group.GET("/trash", bind(&Handler::ListDeletedMedia));
  group.DELETE("/trash", bind(&Handler::ClearTrashMedia));
  group.GET("/manual-scrape/search", bind(&Handler::SearchManualScrapeCandidates));
  group.GET("/manual-scrape/tv/:seriesTmdbId/seasons", bind(&Handler::ListManualScrapeTVSeasons));
  group.GET("/manual-scrape/tv/:seriesTmdbId/seasons/:seasonNumber/episodes",
            bind(&Handler::ListManualScrapeTVSeasonEpisodes));
  group.POST("/manual-scrape/parse-preview", bind(&Handler::PreviewManualScrapeParse));
  group.POST("/manual-scrape/movie", bind(&Handler::ManualScrapeMovie));
  group.POST("/manual-scrape/tv-season", bind(&Handler::ManualScrapeTVSeason));
  group.POST("/batch/delete", bind(&Handler::BatchDeleteMedia));
  // Allows 500 << 10 = 512000 bytes, a kilobyte for each of 500 paths. It is a separate group
  // value: only routes registered on path_lists get this limit, those on `group` keep theirs.
  const http::RouterGroup path_lists = group.WithBodyLimit(kMaxPathListBodyBytes);
  path_lists.POST("/batch/delete-by-path", bind(&Handler::BatchDeleteMediaByPath));
  group.POST("/batch/restore", bind(&Handler::BatchRestoreMedia));
  group.POST("/batch/permanent-delete", bind(&Handler::BatchPermanentDeleteMedia));
  path_lists.POST("/batch/permanent-delete-by-path", bind(&Handler::BatchPermanentDeleteMediaByPath));
  // "/trash" or "/search" would fit this pattern too, so a new one-segment GET path belongs above
  // this line.
  group.GET("/:id", bind(&Handler::GetMedia));
  group.PATCH("/:id/watch-state", bind(&Handler::UpdateWatchState));
  group.DELETE("/:id/watch-state", bind(&Handler::RemoveWatchState));
  group.PUT("/:id/favorite", bind(&Handler::FavoriteMedia));
  group.DELETE("/:id/favorite", bind(&Handler::UnfavoriteMedia));
  group.DELETE("/:id/match", bind(&Handler::UnmatchMedia));
  group.POST("/:id/rescrape", bind(&Handler::RescrapeMedia));
  // Can follow the ":id" routes without a clash, as none of those has "items" as its second
  // segment.
  group.DELETE("/debug/items", bind(&Handler::DeleteAllMediaItemsForDebug));
  group.DELETE("/debug/items/other", bind(&Handler::DeleteOtherMediaItemsForDebug));
  group.POST("/debug/scrape-diagnostics/export", bind(&Handler::ExportScrapeRegressionCasesForDebug));
}

}  // namespace media::api
