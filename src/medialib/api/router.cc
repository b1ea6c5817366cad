/*
 * Binds the library handlers to verbs and paths on a route group. One Handler is built here and
 * shared by the closures of the routes, so a request goes from the group straight into a method of
 * that one object.
 */
#include "medialib/api/router.h"

#include <memory>

#include "medialib/api/handler.h"

namespace medialib::api {

void SetupRouter(const http::RouterGroup& group, ManagerResolver resolve_manager, bool debug_routes) {
  auto h = std::make_shared<const Handler>(std::move(resolve_manager), debug_routes);
  // The closure copies h, so the Handler outlives this function for as long as a route keeps its
  // closure. Requests share it as const: per-request state belongs in the Context.
  auto bind = [h](void (Handler::*op)(http::Context&) const) { return [h, op](http::Context& c) { ((*h).*op)(c); }; };
  group.GET("", bind(&Handler::ListLibraries));
  group.GET("/status/stream", bind(&Handler::GetLibraryStatusStream));
  group.POST("/debug/mediameta-cache-record/start", bind(&Handler::StartMediaMetaCacheRecordForDebug));
  group.POST("/debug/mediameta-cache-record/stop", bind(&Handler::StopMediaMetaCacheRecordForDebug));
  group.GET("/:id", bind(&Handler::GetLibrary));
  group.GET("/:id/items", bind(&Handler::ListLibraryItems));
  group.POST("", bind(&Handler::CreateLibrary));
  group.POST("/scan", bind(&Handler::TriggerAllLibraryScans));
  group.PATCH("/:id", bind(&Handler::UpdateLibrary));
  group.DELETE("/:id", bind(&Handler::DeleteLibrary));
  group.POST("/:id/scan", bind(&Handler::TriggerLibraryScan));
  group.POST("/:id/meta-failures/log", bind(&Handler::LogLibraryMetaFailures));
  group.DELETE("/:id/meta-failures", bind(&Handler::ClearLibraryMetaFailures));
  group.DELETE("/:id/meta-failures/path", bind(&Handler::ClearLibraryMetaFailure));
}

}  // namespace medialib::api
