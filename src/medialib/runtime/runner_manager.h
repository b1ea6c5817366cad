#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/event/media_item_change.h"
#include "medialib/domain/media_library.h"
#include "medialib/runtime/media_library_runner.h"
#include "medialib/runtime/runner_catalogue.h"
#include "medialib/store/store.h"
#include "util/error.h"

namespace medialib::runner {

// The runners of one user, one per library id: creation, lookup, removal,
// the path rules of a new library, the requests to every enabled library,
// and the stale marks of video counts. Safe for concurrent use.
class RunnerManager {
 public:
  RunnerManager(std::shared_ptr<store::Store> store, std::shared_ptr<RunnerCatalogue> catalogue)
      : store_(std::move(store)), catalogue_(std::move(catalogue)) {}
  ~RunnerManager();
  RunnerManager(const RunnerManager&) = delete;
  RunnerManager& operator=(const RunnerManager&) = delete;

  // Creates a runner, not started, unless the library id has one that is
  // not retired.
  void AddRunner(const domain::MediaLibrary& library);
  void LoadRunners(const std::vector<domain::MediaLibrary>& libraries);
  // nullptr when the library has no runner. A retired runner (its library
  // found gone or disabled) is removed here and counts as none.
  std::shared_ptr<MediaLibraryRunner> GetRunner(uint64_t library_id);
  // Detaches, stops and unsubscribes the runner (each stop waits at most
  // the runner's stop limit).
  void RemoveRunner(uint64_t library_id);
  void Clear();

  // These fail with "library runner not found: <id>" when there is none.
  util::Status SyncHydratedLibrary(const domain::MediaLibrary& library);
  util::Result<domain::MediaLibrary> RefreshVideoCountIfDirty(uint64_t library_id);
  util::Status ApplyRunnerState(domain::MediaLibrary& library);
  // These do nothing when there is no runner.
  void UpdateRunnerLibrary(uint64_t library_id, const domain::MediaLibrary& library);
  void UpdateRunnerLibraryName(uint64_t library_id, const std::string& name);
  void MarkVideoCountDirty(uint64_t library_id);
  void ClearVideoCountDirty(uint64_t library_id);
  void MarkAllVideoCountsDirty();
  // Marks the libraries holding a changed item; a "refresh" marks all.
  void MarkVideoCountDirtyForChange(const media::event::MediaItemChangePayload& change);

  // The path of a library that may absorb no other: normalised, not the
  // root, an existing folder of the home, overlapping no library except
  // `exclude_id` (0 for none).
  util::Status ValidatePath(std::string_view path, const std::string& user_id, uint64_t exclude_id);
  struct CreatePath {
    std::string Path;                // normalised
    std::vector<uint64_t> MergeIDs;  // libraries inside it, ascending
  };
  // The path of a new library, which may contain existing libraries.
  util::Result<CreatePath> ValidateCreatePathWithMerge(std::string_view path, const std::string& user_id,
                                                       uint64_t exclude_id);

  util::Status TriggerAllScannableScans(const std::string& user_id);
  util::Status TriggerAllScannableLanguageRefresh(const std::string& user_id);
  // Resumes on their runners the language refreshes of the user's enabled
  // libraries that a stop, a crash or a failure cut short.
  util::Status ResumeUnfinishedLanguageRefreshes(const std::string& user_id);

 private:
  struct CheckedPath {
    std::string Path;
    std::vector<domain::MediaLibrary> Libraries;
  };
  util::Result<CheckedPath> CheckPath(std::string_view path, const std::string& user_id);
  util::Status TriggerAll(const std::string& user_id, util::Status (MediaLibraryRunner::*trigger)(),
                          std::string_view failure);
  util::Result<std::shared_ptr<MediaLibraryRunner>> FindRunner(uint64_t library_id);
  // The runners that are not retired.
  std::vector<std::shared_ptr<MediaLibraryRunner>> AllRunners() const;
  void LogRunnerTriggerFailure(const std::string& user_id, uint64_t library_id, const util::Error& error) const;

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<RunnerCatalogue> catalogue_;
  mutable std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<MediaLibraryRunner>> runners_;
};

// kErrLibraryDisabled for a disabled library.
util::Status ValidateLibraryScannable(const domain::MediaLibrary& library);
// The scannable libraries, in order.
std::vector<domain::MediaLibrary> FilterScannableLibraries(const std::vector<domain::MediaLibrary>& libraries);

}  // namespace medialib::runner
