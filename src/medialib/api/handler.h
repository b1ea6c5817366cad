#pragma once

#include <functional>
#include <memory>

#include "http/context.h"
#include "medialib/api/manager.h"

namespace medialib::api {

// The /medialib handlers. Each binds and checks its input (the body before
// the id), resolves the caller's library service, calls a command or query
// and maps the outcome to an answer; successful changes are logged on the
// user's library logger. Keeps nothing between requests.
class Handler {
 public:
  // `debug_routes` admits the switches of the process-wide cache-debug
  // recorder; without it they answer 403.
  Handler(ManagerResolver resolve_manager, bool debug_routes)
      : resolveManager_(std::move(resolve_manager)), debugRoutes_(debug_routes) {}

  void ListLibraries(http::Context& c) const;
  void GetLibraryStatusStream(http::Context& c) const;
  void StartMediaMetaCacheRecordForDebug(http::Context& c) const;
  void StopMediaMetaCacheRecordForDebug(http::Context& c) const;
  void GetLibrary(http::Context& c) const;
  void ListLibraryItems(http::Context& c) const;
  void CreateLibrary(http::Context& c) const;
  void TriggerAllLibraryScans(http::Context& c) const;
  void UpdateLibrary(http::Context& c) const;
  void DeleteLibrary(http::Context& c) const;
  void TriggerLibraryScan(http::Context& c) const;
  void LogLibraryMetaFailures(http::Context& c) const;
  void ClearLibraryMetaFailures(http::Context& c) const;
  void ClearLibraryMetaFailure(http::Context& c) const;

 private:
  using WithManager = std::function<void(Manager&, const std::string& uid)>;
  using WithLibrary = std::function<void(Manager&, uint64_t id)>;
  void withMediaLibraryManager(http::Context& c, const WithManager& next) const;
  void withLibraryID(http::Context& c, const WithLibrary& next) const;
  // Gated by the deployment; logs who switched the recorder.
  bool debugAllowed(http::Context& c) const;

  ManagerResolver resolveManager_;
  bool debugRoutes_;
};

}  // namespace medialib::api
