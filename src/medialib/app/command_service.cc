/*
 * Carries out the changes to one user's libraries by keeping three things in step: the stored
 * rows, the runners loaded in this process and the published change events. Creation, clean-up and
 * the loading of missing runners work under librariesMu_. Deletion takes that lock only to mark
 * the id in deleting_ and later to unmark it, and waits for a running pass in between; the loading
 * paths consult the marks. Scan requests first reconcile the runner with the store, while the
 * calls on failure records use just the runners already loaded.
 */
#include "medialib/app/command_service.h"

#include <fmt/format.h>

#include <chrono>

#include "logging/eventlog.h"
#include "medialib/app/real_path.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/library_path.h"
#include "medialib/event/publisher.h"
#include "util/duration.h"
#include "util/timefmt.h"

namespace medialib::app {
namespace {
namespace command_service_cc {

constexpr char kDefaultLibraryName[] = "媒体库";

// Not-found goes back as it is, without a prefix; other store errors gain the context of the
// failed read.
util::Error GetLibraryError(const util::Error& error) {
  if (error.Is(domain::kErrLibraryNotFound)) return error;
  return util::Error::Wrap("get library failed", error);
}

}  // namespace command_service_cc
}  // namespace

CommandService::CommandService(std::string user_id, std::shared_ptr<media::command::MediaOperator> media_operator,
                               std::shared_ptr<runner::RunnerManager> runner_manager,
                               std::shared_ptr<store::Store> store, logging::Entry logger)
    : userID_(std::move(user_id)),
      mediaOperator_(std::move(media_operator)),
      runnerManager_(std::move(runner_manager)),
      store_(std::move(store)),
      logger_(std::move(logger)) {}

util::Status CommandService::CreateLibrary(const std::string& name, const std::string& path) {
  domain::MediaLibrary library;
  std::vector<domain::MediaLibrary> merged;
  {
    // Held from the check of the path to the adding of the runner, so that no other creation
    // through this service can claim an overlapping folder after the check.
    std::lock_guard lock(librariesMu_);
    auto checked = runnerManager_->ValidateCreatePathWithMerge(path, userID_, 0);
    if (!checked) return util::Fail(checked.error());
    auto existing = store_->GetLibrariesByUserID(userID_);
    if (!existing) return util::Fail(existing.error());
    if (auto real = CheckRealPathOverlap(userID_, checked->Path, *existing, checked->MergeIDs); !real) return real;

    library.UserID = userID_;
    library.Name = name.empty() ? command_service_cc::kDefaultLibraryName : name;
    library.Path = checked->Path;
    library.Status = std::string(domain::kMediaLibraryStatusIdle);
    library.LastChangeTime = std::chrono::system_clock::now();
    library.ScanSetting.ScanInterval = domain::kDefaultScanIntervalSeconds;

    // The full records are read while their rows still exist: the rollback below needs them to
    // load the runners again, and the delete event needs them once the rows are gone.
    if (!checked->MergeIDs.empty()) {
      auto read = store_->GetLibrariesByIDsAndUserID(userID_, checked->MergeIDs);
      if (!read) return util::FailWrap("get merge libraries failed", read.error());
      merged = std::move(*read);
    }
    // The runners of the absorbed libraries go before their rows do, so none is left loaded here
    // for a row that the merge removed.
    for (uint64_t id : checked->MergeIDs) runnerManager_->RemoveRunner(id);
    if (auto created = store_->CreateLibraryWithMerge(library, userID_, checked->MergeIDs); !created) {
      // The rows of the merged libraries stayed; so do their runners.
      runnerManager_->LoadRunners(merged);
      return util::FailWrap("create library failed", created.error());
    }
    // The id was not set above; the store fills it in while creating the row, and the runner
    // lookup below depends on it.
    runnerManager_->AddRunner(library);
  }
  // The lock is released by now. Row and runner exist already, so an error from here on does not
  // undo the creation.
  auto runner = runnerManager_->GetRunner(library.ID);
  if (!runner) return util::Fail(domain::kErrLibraryRunnerNotFound);
  if (auto triggered = runner->TriggerScan(); !triggered) {
    return util::FailWrap("trigger initial scan failed", triggered.error());
  }
  event::MediaLibraryEventPublisher publisher(userID_);
  // Deletions are announced before the addition: a folder that absorbs libraries 3 and 5 publishes
  // the delete of both, then the add of the new one.
  publisher.PublishLibraryChange(std::string(event::kLibraryChangeDelete), std::move(merged));
  publisher.PublishLibraryChange(std::string(event::kLibraryChangeAdd), {library});
  return util::Ok();
}

util::Status CommandService::UpdateLibrary(uint64_t library_id, const UpdateLibraryRequest& request) {
  auto library = store_->GetLibraryByIDAndUserID(library_id, userID_);
  if (!library) return util::Fail(command_service_cc::GetLibraryError(library.error()));
  if (!runnerManager_->GetRunner(library_id)) return util::Fail(domain::kErrLibraryRunnerNotFound);
  // A missing or empty name keeps the current one. An unchanged name skips the write, yet the
  // update event below is still published.
  std::string name = request.Name && !request.Name->empty() ? *request.Name : library->Name;
  if (name != library->Name) {
    domain::MediaLibrary changes;
    changes.Name = name;
    if (auto updated = store_->UpdateLibrary(userID_, library_id, changes); !updated) {
      return util::FailWrap("update library failed", updated.error());
    }
    runnerManager_->UpdateRunnerLibraryName(library_id, name);
  }
  // The event carries the row as stored after the write. If this read fails, the event is skipped
  // and the call still succeeds, since the rename itself is done.
  if (auto reread = store_->GetLibraryByIDAndUserID(library_id, userID_)) {
    event::MediaLibraryEventPublisher(userID_).PublishLibraryChange(std::string(event::kLibraryChangeUpdate),
                                                                    {std::move(*reread)});
  }
  return util::Ok();
}

// Works in three steps: mark under the lock, delete with the lock released, then unmark under the
// lock again. The release matters because the middle step may wait up to 10 seconds for a pass,
// and other calls on this user's libraries would be blocked meanwhile.
util::Status CommandService::DeleteLibrary(uint64_t library_id) {
  domain::MediaLibrary library;
  {
    std::lock_guard lock(librariesMu_);
    auto read = store_->GetLibraryByIDAndUserID(library_id, userID_);
    if (!read) return util::Fail(command_service_cc::GetLibraryError(read.error()));
    library = std::move(*read);
    // The mark keeps LoadedRunner and LoadMissingRunners from loading a runner while the lock is
    // released.
    deleting_.insert(library_id);
  }
  util::Status deleted = DeleteMarkedLibrary(library);
  std::lock_guard lock(librariesMu_);
  // Erases one mark through the iterator, not all marks by key. With two deletions of library 7
  // under way the set holds 7 twice; the first to finish leaves one, so the other stays protected.
  deleting_.erase(deleting_.find(library_id));
  if (!deleted) {
    restoreRunnerAfterDeleteFailure(library);
    return deleted;
  }
  event::MediaLibraryEventPublisher(userID_).PublishLibraryChange(std::string(event::kLibraryChangeDelete),
                                                                  {std::move(library)});
  return util::Ok();
}

// Expects the id to be in deleting_ and librariesMu_ not to be held by the caller. The pass lock
// stays in no_pass until the function returns, so it covers both deletes below.
util::Status CommandService::DeleteMarkedLibrary(const domain::MediaLibrary& library) {
  runnerManager_->RemoveRunner(library.ID);
  // A pass of the library on any instance holds its pass lock: it sees the
  // wait and ends, and no pass starts before the rows are gone.
  auto no_pass = store_->LockLibraryPassWithin(library.ID, kDeletePassWait);
  if (!no_pass) return util::FailWrap("lock library pass failed", no_pass.error());
  // A null lock without an error means that the wait ran out. The answer is the busy error, with
  // the wait in its text, and nothing has been deleted.
  if (*no_pass == nullptr) {
    return util::Fail(util::Error(fmt::format("{}: a scan of it did not end within {}", domain::kErrLibraryBusy.text,
                                              util::FormatDuration(kDeletePassWait)),
                                  domain::kErrLibraryBusy));
  }
  // Another deletion may have gone first.
  if (auto current = store_->GetLibraryByIDAndUserID(library.ID, userID_); !current) {
    return util::Fail(command_service_cc::GetLibraryError(current.error()));
  }
  // Media go before the library row. If this step fails the row is still there, so a later
  // deletion can find the library and its path again.
  if (auto media = mediaOperator_->DeleteMediaByLibraryPath(library.Path); !media) {
    return util::FailWrap("delete media by library path failed", media.error());
  }
  if (auto row = store_->DeleteLibrary(userID_, library.ID); !row) {
    return util::FailWrap("delete library failed", row.error());
  }
  return util::Ok();
}

// Called with librariesMu_ held. A row that still exists gets its runner back from the fresh
// record; a row that is gone needs none.
void CommandService::restoreRunnerAfterDeleteFailure(const domain::MediaLibrary& library) {
  auto current = store_->GetLibraryByIDAndUserID(library.ID, userID_);
  if (current) return runnerManager_->AddRunner(*current);
  if (current.error().Is(domain::kErrLibraryNotFound)) return;
  // The store could not tell whether the row exists. The record read before the deletion is used,
  // so that a library that may still be stored does not lose its runner.
  logging::eventlog::Warn(logger_, "删除媒体库失败后恢复任务失败",
                          {fmt::format("媒体库ID: {}", library.ID), "错误: " + current.error().message()});
  runnerManager_->AddRunner(library);
}

util::Result<int64_t> CommandService::CleanMediaOutsideLibraries() {
  std::lock_guard lock(librariesMu_);
  // Another instance may be creating a library: its rows must not be taken
  // for rows outside every library.
  auto held = store_->LockLibrarySet(userID_);
  if (!held) return util::FailWrap("lock libraries failed", held.error());
  auto libraries = store_->GetLibrariesByUserID(userID_);
  // Stopping here is essential: continuing without the list would make the rows of every library
  // count as outside.
  if (!libraries) return util::FailWrap("get libraries failed", libraries.error());
  std::vector<std::string> paths;
  for (const domain::MediaLibrary& library : *libraries) paths.push_back(library.Path);
  auto removed = mediaOperator_->DeleteMediaOutsideLibraryPaths(paths);
  if (!removed) return util::FailWrap("delete media outside libraries failed", removed.error());
  if (*removed > 0) {
    logging::eventlog::Info(logger_, "清理媒体库外媒体完成", {fmt::format("删除媒体数: {}", *removed)});
  }
  return *removed;
}

// Looks only at the runners loaded in this process and does not ask the store.
util::Result<std::shared_ptr<runner::MediaLibraryRunner>> CommandService::Runner(uint64_t library_id) const {
  auto runner = runnerManager_->GetRunner(library_id);
  if (!runner) return util::Fail(domain::kErrLibraryRunnerNotFound);
  return runner;
}

util::Result<std::shared_ptr<runner::MediaLibraryRunner>> CommandService::LoadedRunner(uint64_t library_id) {
  // The runner here may belong to a library that another instance deleted.
  auto library = store_->GetLibraryByIDAndUserID(library_id, userID_);
  if (!library) {
    if (!library.error().Is(domain::kErrLibraryNotFound)) {
      return util::Fail(command_service_cc::GetLibraryError(library.error()));
    }
    runnerManager_->RemoveRunner(library_id);
    return util::Fail(domain::kErrLibraryRunnerNotFound);
  }
  // The common case ends here without taking the lock.
  if (auto runner = runnerManager_->GetRunner(library_id)) return runner;
  {
    // Read again under the library lock, so that a library being deleted
    // is not loaded again.
    std::lock_guard lock(librariesMu_);
    if (deleting_.contains(library_id)) return util::Fail(domain::kErrLibraryRunnerNotFound);
    library = store_->GetLibraryByIDAndUserID(library_id, userID_);
    if (!library) {
      if (library.error().Is(domain::kErrLibraryNotFound)) return util::Fail(domain::kErrLibraryRunnerNotFound);
      return util::Fail(command_service_cc::GetLibraryError(library.error()));
    }
    runnerManager_->AddRunner(*library);
  }
  // The lock is released again, so a deletion may have removed the new runner already; the lookup
  // then answers runner not found.
  return Runner(library_id);
}

util::Status CommandService::LoadMissingRunners() {
  std::lock_guard lock(librariesMu_);
  auto libraries = store_->GetLibrariesByUserID(userID_);
  if (!libraries) return util::FailWrap("get libraries failed", libraries.error());
  // A library being deleted still has its row for a while; without this filter its removed runner
  // would come back.
  std::erase_if(*libraries, [&](const domain::MediaLibrary& library) { return deleting_.contains(library.ID); });
  runnerManager_->LoadRunners(*libraries);
  return util::Ok();
}

util::Status CommandService::TriggerLibraryScan(uint64_t library_id, bool accept_other_disks) {
  auto runner = LoadedRunner(library_id);
  if (!runner) return util::Fail(runner.error());
  if (accept_other_disks) {
    // Recorded before the scan is triggered, so that the pass started below finds the acceptance
    // in the store.
    if (auto accepted = store_->AcceptLibraryDisks(userID_, library_id); !accepted) {
      return util::FailWrap("accept library disks failed", accepted.error());
    }
  }
  return (*runner)->TriggerScan();
}

util::Status CommandService::TriggerAllLibraryScans() {
  if (auto loaded = LoadMissingRunners(); !loaded) return loaded;
  return runnerManager_->TriggerAllScannableScans(userID_);
}

util::Status CommandService::TriggerAllLibraryLanguageRefresh() {
  // Unlike the scan of all libraries, this does not load missing runners first.
  return runnerManager_->TriggerAllScannableLanguageRefresh(userID_);
}

util::Status CommandService::ClearLibraryMetaFailures(uint64_t library_id) {
  auto runner = Runner(library_id);
  if (!runner) return util::Fail(runner.error());
  (*runner)->ClearMetaFailures();
  return util::Ok();
}

util::Status CommandService::ClearLibraryMetaFailure(uint64_t library_id, const std::string& path) {
  // The runner is checked before the path: with neither valid, the answer is runner not found.
  auto runner = Runner(library_id);
  if (!runner) return util::Fail(runner.error());
  auto normalized = domain::NormalizeAndValidatePath(path);
  if (!normalized) return util::Fail(normalized.error());
  (*runner)->ClearMetaFailure(*normalized);
  return util::Ok();
}

util::Status CommandService::LogLibraryMetaFailures(uint64_t library_id) {
  auto runner = Runner(library_id);
  if (!runner) return util::Fail(runner.error());
  (*runner)->LogMetaFailures();
  return util::Ok();
}

}  // namespace medialib::app
