#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "logging/logger.h"
#include "media/command/operator.h"
#include "medialib/domain/media_library.h"
#include "medialib/runtime/runner_manager.h"
#include "medialib/store/store.h"
#include "util/error.h"

namespace medialib::app {

// A rename: only the name of a library can change.
struct UpdateLibraryRequest {
  std::optional<std::string> Name;
};

// Every change to one user's libraries: create (absorbing the libraries
// inside the new folder), rename, delete, scan and language-refresh
// requests, the clean-up of catalogue rows outside every library, and the
// runners' records of failed files. Creation and the clean-up hold the
// user's library lock from their first read to their last write, so they
// never interleave. A deletion holds the library's pass lock, so that no
// pass of any instance writes under it meanwhile or afterwards; it waits
// for that lock (a pass sees it waiting and ends) with the user's library
// lock released, and meanwhile no runner of the library is loaded here.
class CommandService {
 public:
  // How long a deletion waits for a pass of the library to end.
  static constexpr std::chrono::seconds kDeletePassWait{10};

  CommandService(std::string user_id, std::shared_ptr<media::command::MediaOperator> media_operator,
                 std::shared_ptr<runner::RunnerManager> runner_manager, std::shared_ptr<store::Store> store,
                 logging::Entry logger);

  util::Status CreateLibrary(const std::string& name, const std::string& path);
  util::Status UpdateLibrary(uint64_t library_id, const UpdateLibraryRequest& request);
  util::Status DeleteLibrary(uint64_t library_id);
  // Removes for good the live films, episodes and plain videos outside
  // every library; files stay. The number removed.
  util::Result<int64_t> CleanMediaOutsideLibraries();

  // Scan requests load the runner of a stored library that has none here,
  // and drop the runner of one that is no longer stored. With
  // `accept_other_disks`, the pass takes the disks now mounted at the
  // library's mount points for its own: it adds their files and holds the
  // first disks' items as it holds those of gone files.
  util::Status TriggerLibraryScan(uint64_t library_id, bool accept_other_disks = false);
  util::Status TriggerAllLibraryScans();
  util::Status TriggerAllLibraryLanguageRefresh();
  util::Status ClearLibraryMetaFailures(uint64_t library_id);
  util::Status ClearLibraryMetaFailure(uint64_t library_id, const std::string& path);
  util::Status LogLibraryMetaFailures(uint64_t library_id);

 private:
  util::Result<std::shared_ptr<runner::MediaLibraryRunner>> Runner(uint64_t library_id) const;
  // The runner of the library as stored now: loaded first when the library
  // exists in the store but not here (another instance on the same database
  // created it after this one loaded the user's libraries); none, and the
  // runner here removed, when another instance deleted it.
  util::Result<std::shared_ptr<runner::MediaLibraryRunner>> LoadedRunner(uint64_t library_id);
  // Loads a runner for every stored library of the user that has none.
  util::Status LoadMissingRunners();
  // Adds a runner for the library as it is stored now, after a failed
  // deletion removed it.
  void restoreRunnerAfterDeleteFailure(const domain::MediaLibrary& library);
  // The deletion's steps once its library is marked as being deleted.
  util::Status DeleteMarkedLibrary(const domain::MediaLibrary& library);

  const std::string userID_;
  std::shared_ptr<media::command::MediaOperator> mediaOperator_;
  std::shared_ptr<runner::RunnerManager> runnerManager_;
  std::shared_ptr<store::Store> store_;
  logging::Entry logger_;
  std::mutex librariesMu_;
  std::multiset<uint64_t> deleting_;  // libraries being deleted, under librariesMu_
};

}  // namespace medialib::app
