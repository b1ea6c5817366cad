#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/query/querier.h"
#include "media/store/store.h"
#include "medialib/domain/media_library.h"
#include "medialib/runtime/runner_manager.h"
#include "medialib/store/store.h"
#include "util/error.h"

namespace medialib::app {

// Reads of one user's libraries, each filled with its runner's status,
// error message and video count (recounted only when marked stale), and
// the top-level catalogue items of one library.
class QueryService {
 public:
  QueryService(std::string user_id, std::shared_ptr<store::Store> store,
               std::shared_ptr<media::store::Store> media_store, std::shared_ptr<runner::RunnerManager> runner_manager);

  // Ascending id.
  util::Result<std::vector<domain::MediaLibrary>> GetLibraries();
  util::Result<domain::MediaLibrary> GetLibrary(uint64_t library_id);
  util::Result<media::query::ItemsWithState> GetLibraryItems(uint64_t library_id);

 private:
  util::Status hydrateLibrary(domain::MediaLibrary& library);
  util::Status hydrateLibraryWithoutRunner(domain::MediaLibrary& library);

  const std::string userID_;
  std::shared_ptr<runner::RunnerManager> runnerManager_;
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<media::store::Store> mediaStore_;
  std::shared_ptr<media::query::MediaQuerier> mediaQuerier_;
};

std::shared_ptr<QueryService> NewQueryService(std::string user_id, std::shared_ptr<store::Store> store,
                                              std::shared_ptr<media::store::Store> media_store,
                                              std::shared_ptr<runner::RunnerManager> runner_manager);

}  // namespace medialib::app
