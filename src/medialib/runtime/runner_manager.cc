/*
 * Keeps a map from library id to runner under mu_ and routes lookups, path checks and bulk
 * requests. Runners are stopped with the lock released, since a stop may wait, and calls on many
 * runners go through the copy that AllRunners makes. GetRunner also drops retired runners, so the
 * methods built on it or on FindRunner meet one only if it retires after the lookup. The path
 * checks compare against the store's list of libraries rather than the map, and the bulk requests
 * take their libraries from the store, then look up each runner.
 */
#include "medialib/runtime/runner_manager.h"

#include <fmt/format.h>

#include <optional>
#include <set>

#include "logging/eventlog.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/library_path.h"
#include "medialib/domain/logger.h"
#include "util/dirpath.h"

namespace medialib::runner {
namespace {
namespace runner_manager_cc {

util::Error RunnerNotFound(uint64_t library_id) {
  return util::Error(fmt::format("{}: {}", domain::kErrLibraryRunnerNotFound.text, library_id),
                     domain::kErrLibraryRunnerNotFound);
}

// Detached first, so that a stopping runner writes nothing to its row.
void Retire(const std::shared_ptr<MediaLibraryRunner>& runner) {
  // Callers must not hold mu_: Stop may wait, and every lookup in the manager would wait with it.
  runner->Detach();
  runner->Stop();
  runner->Cleanup();
}

}  // namespace runner_manager_cc
}  // namespace

RunnerManager::~RunnerManager() { Clear(); }

void RunnerManager::AddRunner(const domain::MediaLibrary& library) {
  // Declared outside the locked block so that the replaced runner is still held once mu_ is free
  // and can be stopped then.
  std::shared_ptr<MediaLibraryRunner> retired;
  {
    std::lock_guard lock(mu_);
    auto it = runners_.find(library.ID);
    // A live runner stays as it is and the definition passed here is ignored; UpdateRunnerLibrary
    // is the way to hand it a new one.
    if (it != runners_.end() && !(it->second && it->second->Retired())) return;
    if (it != runners_.end()) retired = std::move(it->second);
    runners_[library.ID] = MediaLibraryRunner::NewMediaLibraryRunner(store_, library, catalogue_);
  }
  if (retired) runner_manager_cc::Retire(retired);
}

void RunnerManager::LoadRunners(const std::vector<domain::MediaLibrary>& libraries) {
  for (const domain::MediaLibrary& library : libraries) AddRunner(library);
}

std::shared_ptr<MediaLibraryRunner> RunnerManager::GetRunner(uint64_t library_id) {
  std::shared_ptr<MediaLibraryRunner> runner;
  {
    std::lock_guard lock(mu_);
    auto it = runners_.find(library_id);
    if (it == runners_.end()) return nullptr;
    // The returned shared_ptr keeps the runner alive after the lock goes, even if another thread
    // removes it from the map.
    if (!it->second || !it->second->Retired()) return it->second;
    // Of several GetRunner calls for the same id, just one gets the pointer and retires it; the
    // others find no entry.
    runner = std::move(it->second);
    runners_.erase(it);
  }
  runner_manager_cc::Retire(runner);
  return nullptr;
}

void RunnerManager::RemoveRunner(uint64_t library_id) {
  std::shared_ptr<MediaLibraryRunner> runner;
  {
    std::lock_guard lock(mu_);
    auto it = runners_.find(library_id);
    if (it == runners_.end()) return;
    runner = std::move(it->second);
    runners_.erase(it);
  }
  if (runner) runner_manager_cc::Retire(runner);
}

void RunnerManager::Clear() {
  for (;;) {
    std::shared_ptr<MediaLibraryRunner> runner;
    uint64_t id = 0;
    {
      std::lock_guard lock(mu_);
      // The map is read afresh each round, so a runner added while another was stopping is cleared
      // too.
      if (runners_.empty()) return;
      id = runners_.begin()->first;
      // Copied, not moved: the entry stays in the map until its runner has been stopped.
      runner = runners_.begin()->second;
    }
    if (runner) runner_manager_cc::Retire(runner);
    std::lock_guard lock(mu_);
    auto it = runners_.find(id);
    // While the lock was free, the id may have been removed or given a new runner. Erasing by id
    // alone would drop that new runner unstopped; left in place, it is taken by a later round.
    if (it != runners_.end() && it->second == runner) runners_.erase(it);
  }
}

util::Result<std::shared_ptr<MediaLibraryRunner>> RunnerManager::FindRunner(uint64_t library_id) {
  auto runner = GetRunner(library_id);
  if (!runner) return util::Fail(runner_manager_cc::RunnerNotFound(library_id));
  return runner;
}

// Copies the pointers in ascending id order, so callers can work on the runners without holding
// mu_; one may still retire after the copy is made.
std::vector<std::shared_ptr<MediaLibraryRunner>> RunnerManager::AllRunners() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<MediaLibraryRunner>> all;
  for (const auto& [id, runner] : runners_) {
    if (runner && !runner->Retired()) all.push_back(runner);
  }
  return all;
}

util::Status RunnerManager::SyncHydratedLibrary(const domain::MediaLibrary& library) {
  auto runner = FindRunner(library.ID);
  if (!runner) return util::Fail(runner.error());
  (*runner)->SyncHydratedLibrary(library);
  return util::Ok();
}

util::Result<domain::MediaLibrary> RunnerManager::RefreshVideoCountIfDirty(uint64_t library_id) {
  auto runner = FindRunner(library_id);
  if (!runner) return util::Fail(runner.error());
  return (*runner)->RefreshVideoCountIfDirty();
}

util::Status RunnerManager::ApplyRunnerState(domain::MediaLibrary& library) {
  auto runner = FindRunner(library.ID);
  if (!runner) return util::Fail(runner.error());
  (*runner)->ApplyStateTo(library);
  return util::Ok();
}

void RunnerManager::UpdateRunnerLibrary(uint64_t library_id, const domain::MediaLibrary& library) {
  if (auto runner = GetRunner(library_id)) runner->UpdateLibraryDefinition(library);
}

void RunnerManager::UpdateRunnerLibraryName(uint64_t library_id, const std::string& name) {
  if (auto runner = GetRunner(library_id)) runner->UpdateLibraryName(name);
}

void RunnerManager::MarkVideoCountDirty(uint64_t library_id) {
  if (auto runner = GetRunner(library_id)) runner->MarkVideoCountDirty();
}

void RunnerManager::ClearVideoCountDirty(uint64_t library_id) {
  if (auto runner = GetRunner(library_id)) runner->ClearVideoCountDirty();
}

void RunnerManager::MarkAllVideoCountsDirty() {
  for (const auto& runner : AllRunners()) runner->MarkVideoCountDirty();
}

void RunnerManager::MarkVideoCountDirtyForChange(const media::event::MediaItemChangePayload& change) {
  // A refresh is handled before Data is read, so it marks every runner even with an empty item
  // list.
  if (change.Type == media::event::kMediaItemChangeRefresh) {
    MarkAllVideoCountsDirty();
    return;
  }
  for (const auto& runner : AllRunners()) {
    const std::string library_path = runner->LibraryPath();
    for (const auto& item : change.Data) {
      if (!item.Path.empty() && util::IsPathInDirectory(item.Path, library_path)) {
        runner->MarkVideoCountDirty();
        // One item is enough: with ten changed files under this library's path, the first ends the
        // search, and the next runner starts again from the top of the list.
        break;
      }
    }
  }
}

util::Result<RunnerManager::CheckedPath> RunnerManager::CheckPath(std::string_view path, const std::string& user_id) {
  auto normalized = domain::NormalizeAndValidatePath(path);
  if (!normalized) return util::Fail(normalized.error());
  // Tested after normalising, so other spellings that normalise to the root are refused too.
  if (*normalized == "/") {
    return util::Fail(util::Error(fmt::format("扫描路径不能是根目录: {}", path), domain::kErrLibraryPathRefused));
  }
  if (auto exists = domain::ValidatePathExists(user_id, *normalized); !exists) return util::Fail(exists.error());
  auto libraries = store_->GetLibrariesByUserID(user_id);
  if (!libraries) return util::Fail(libraries.error());
  return CheckedPath{std::move(*normalized), std::move(*libraries)};
}

util::Status RunnerManager::ValidatePath(std::string_view path, const std::string& user_id, uint64_t exclude_id) {
  auto checked = CheckPath(path, user_id);
  if (!checked) return util::Fail(checked.error());
  const std::string& p = checked->Path;
  for (const domain::MediaLibrary& library : checked->Libraries) {
    // Without this, a library checked against its own stored path would conflict with itself.
    if (exclude_id != 0 && library.ID == exclude_id) continue;
    if (auto conflict =
            domain::PathConflictError(p, library.Path, library.ID, domain::GetPathConflictType(p, library.Path))) {
      return util::Fail(*conflict);
    }
  }
  return util::Ok();
}

util::Result<RunnerManager::CreatePath> RunnerManager::ValidateCreatePathWithMerge(std::string_view path,
                                                                                   const std::string& user_id,
                                                                                   uint64_t exclude_id) {
  auto checked = CheckPath(path, user_id);
  if (!checked) return util::Fail(checked.error());
  const std::string& p = checked->Path;
  // The set drops repeats and sorts: ids 7, 3, 7 leave as 3, 7.
  std::set<uint64_t> merge;
  for (const domain::MediaLibrary& library : checked->Libraries) {
    if (exclude_id != 0 && library.ID == exclude_id) continue;
    const domain::PathConflictType conflict = domain::GetPathConflictType(p, library.Path);
    // For the new path /media, a library at /media/films adds its id to the set; every other
    // relation goes to PathConflictError, which decides whether the path is refused. Nothing is
    // merged here: the caller gets the ids.
    if (conflict == domain::PathConflictType::kPathConflictContains) {
      merge.insert(library.ID);
    } else if (auto error = domain::PathConflictError(p, library.Path, library.ID, conflict)) {
      return util::Fail(*error);
    }
  }
  return CreatePath{p, std::vector<uint64_t>(merge.begin(), merge.end())};
}

util::Status RunnerManager::TriggerAllScannableScans(const std::string& user_id) {
  return TriggerAll(user_id, &MediaLibraryRunner::TriggerCachedScan, "trigger all scannable scans failed");
}

util::Status RunnerManager::TriggerAllScannableLanguageRefresh(const std::string& user_id) {
  return TriggerAll(user_id, &MediaLibraryRunner::TriggerLanguageRefresh,
                    "trigger all scannable language refresh failed");
}

util::Status RunnerManager::ResumeUnfinishedLanguageRefreshes(const std::string& user_id) {
  auto ids = store_->GetUnfinishedLanguageRefreshIDs(user_id);
  if (!ids) return util::Fail(ids.error());
  for (uint64_t id : *ids) {
    auto runner = GetRunner(id);
    // Disabled libraries and those without a runner are passed over, so Ok says only that the ids
    // were read.
    if (runner && !runner->Library().Disabled) runner->ResumeLanguageRefresh();
  }
  return util::Ok();
}

util::Status RunnerManager::TriggerAll(const std::string& user_id, util::Status (MediaLibraryRunner::*trigger)(),
                                       std::string_view failure) {
  auto libraries = store_->GetLibrariesByUserID(user_id);
  if (!libraries) return util::Fail(libraries.error());
  std::vector<domain::MediaLibrary> scannable = FilterScannableLibraries(*libraries);
  if (scannable.empty()) return util::Fail(domain::kErrNoScannableLibraries);
  std::optional<util::Error> last_error;
  int succeeded = 0;
  for (const domain::MediaLibrary& library : scannable) {
    auto runner = FindRunner(library.ID);
    // A missing runner ends the loop at once, unlike a failed trigger; requests already made to
    // earlier libraries stand.
    if (!runner) return util::Fail(runner.error());
    if (auto requested = ((**runner).*trigger)(); !requested) {
      LogRunnerTriggerFailure(user_id, library.ID, requested.error());
      last_error = requested.error();
    } else {
      ++succeeded;
    }
  }
  // One accepted request makes the whole call succeed: of three libraries, two failures and one
  // success give Ok, while three failures give the last one's error wrapped with the failure text.
  if (succeeded > 0 || !last_error) return util::Ok();
  return util::FailWrap(failure, *last_error);
}

void RunnerManager::LogRunnerTriggerFailure(const std::string& user_id, uint64_t library_id,
                                            const util::Error& error) const {
  logging::eventlog::Warn(domain::GetLogger(user_id, {"runner-manager"}), "媒体库缓存扫描触发失败",
                          {fmt::format("媒体库ID: {}", library_id), "错误: " + error.message()});
}

util::Status ValidateLibraryScannable(const domain::MediaLibrary& library) {
  if (library.Disabled) return util::Fail(domain::kErrLibraryDisabled);
  return util::Ok();
}

std::vector<domain::MediaLibrary> FilterScannableLibraries(const std::vector<domain::MediaLibrary>& libraries) {
  std::vector<domain::MediaLibrary> scannable;
  for (const domain::MediaLibrary& library : libraries) {
    // A Status tests true on success, so disabled libraries are the ones left out.
    if (ValidateLibraryScannable(library)) scannable.push_back(library);
  }
  return scannable;
}

}  // namespace medialib::runner
