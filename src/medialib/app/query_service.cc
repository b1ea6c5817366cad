/*
 * Answers reads of one user's libraries by joining stored records with what the runners know.
 * GetLibraries and GetLibrary load records by user id and pass them through hydrateLibrary, which
 * asks the runner manager and falls back to a count from the media store when the library has no
 * runner. GetLibraryItems needs the record just for its path and then asks the media querier, so
 * it does not touch the runners.
 */
#include "medialib/app/query_service.h"

#include "medialib/domain/errors.h"

namespace medialib::app {

// The querier is built from the members, because the parameters have been moved from by then.
// Members are initialised in the order of their declaration, so mediaQuerier_ must stay declared
// after userID_ and mediaStore_.
QueryService::QueryService(std::string user_id, std::shared_ptr<store::Store> store,
                           std::shared_ptr<media::store::Store> media_store,
                           std::shared_ptr<runner::RunnerManager> runner_manager)
    : userID_(std::move(user_id)),
      runnerManager_(std::move(runner_manager)),
      store_(std::move(store)),
      mediaStore_(std::move(media_store)),
      mediaQuerier_(media::query::NewMediaQuerier(userID_, mediaStore_)) {}

std::shared_ptr<QueryService> NewQueryService(std::string user_id, std::shared_ptr<store::Store> store,
                                              std::shared_ptr<media::store::Store> media_store,
                                              std::shared_ptr<runner::RunnerManager> runner_manager) {
  return std::make_shared<QueryService>(std::move(user_id), std::move(store), std::move(media_store),
                                        std::move(runner_manager));
}

util::Result<std::vector<domain::MediaLibrary>> QueryService::GetLibraries() {
  auto libraries = store_->GetLibrariesByUserID(userID_);
  if (!libraries) return util::FailWrap("get libraries failed", libraries.error());
  for (domain::MediaLibrary& library : *libraries) {
    // One library that cannot be filled fails the whole list; no partial list is returned.
    if (auto hydrated = hydrateLibrary(library); !hydrated) {
      return util::FailWrap("hydrate library failed", hydrated.error());
    }
  }
  return libraries;
}

util::Result<domain::MediaLibrary> QueryService::GetLibrary(uint64_t library_id) {
  auto library = store_->GetLibraryByIDAndUserID(library_id, userID_);
  if (!library) {
    // An unknown library is passed on without a prefix, so the caller gets the plain message;
    // other failures are wrapped with the step that failed.
    if (library.error().Is(domain::kErrLibraryNotFound)) return util::Fail(library.error());
    return util::FailWrap("get library failed", library.error());
  }
  if (auto hydrated = hydrateLibrary(*library); !hydrated) {
    return util::FailWrap("hydrate library failed", hydrated.error());
  }
  return library;
}

util::Result<media::query::ItemsWithState> QueryService::GetLibraryItems(uint64_t library_id) {
  auto library = store_->GetLibraryByIDAndUserID(library_id, userID_);
  if (!library) {
    if (library.error().Is(domain::kErrLibraryNotFound)) return util::Fail(library.error());
    return util::FailWrap("get library failed", library.error());
  }
  auto items = mediaQuerier_->ListLibraryTopLevelDisplayMediaWithState(library->Path);
  if (!items) return util::FailWrap("list library media items failed", items.error());
  return items;
}

// The sync must succeed before the count is refreshed. A failure of either step ends up in
// `synced`, so one check below covers a runner that was missing from the start and one that went
// away between the two calls.
util::Status QueryService::hydrateLibrary(domain::MediaLibrary& library) {
  util::Status synced = runnerManager_->SyncHydratedLibrary(library);
  if (synced) {
    auto refreshed = runnerManager_->RefreshVideoCountIfDirty(library.ID);
    if (refreshed) {
      // The refreshed record replaces the whole library, not just its count.
      library = std::move(*refreshed);
      return util::Ok();
    }
    synced = util::Fail(refreshed.error());
  }
  if (synced.error().Is(domain::kErrLibraryRunnerNotFound)) return hydrateLibraryWithoutRunner(library);
  return synced;
}

// Sets the video count and nothing else: status and error message stay as the record already has
// them. The count is looked up by path, under the record's own user id.
util::Status QueryService::hydrateLibraryWithoutRunner(domain::MediaLibrary& library) {
  auto count = mediaStore_->GetLibraryVideoCountByPath(library.UserID, library.Path);
  if (!count) return util::FailWrap("get library video count without runner failed", count.error());
  library.VideoCount = *count;
  return util::Ok();
}

}  // namespace medialib::app
