#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "logging/logger.h"
#include "medialib/domain/media_library.h"
#include "medialib/event/payloads.h"
#include "medialib/event/publisher.h"
#include "medialib/runtime/library_pass.h"
#include "medialib/runtime/runner_catalogue.h"
#include "medialib/runtime/scan_scheduler.h"
#include "medialib/scan/error_suppressor.h"
#include "medialib/scan/library_scanner.h"
#include "medialib/store/store.h"
#include "runtime/taskctl/task_controller.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::runner {

// The background worker of one library: passes over the library folder (or
// language refreshes) separated by the scan interval, on a task controller.
// Keeps the library's run-time state, stores and announces its status.
class MediaLibraryRunner : public std::enable_shared_from_this<MediaLibraryRunner> {
 public:
  static constexpr std::chrono::seconds kStopLimit{2};
  // The wait after the first pass in a row that an outage ended.
  static constexpr std::chrono::seconds kFirstOutageWait{1};
  // How often a status that the database missed is written again.
  static constexpr std::chrono::seconds kStatusWriteRetry{1};

  // Not started; the runner keeps its own copy of the record.
  static std::shared_ptr<MediaLibraryRunner> NewMediaLibraryRunner(std::shared_ptr<store::Store> store,
                                                                   const domain::MediaLibrary& library,
                                                                   std::shared_ptr<RunnerCatalogue> catalogue);
  // The same over a scanner of the caller's choice.
  static std::shared_ptr<MediaLibraryRunner> NewWithScanner(std::shared_ptr<store::Store> store,
                                                            const domain::MediaLibrary& library,
                                                            std::shared_ptr<RunnerCatalogue> catalogue,
                                                            std::unique_ptr<scan::LibraryScanner> scanner);
  ~MediaLibraryRunner();
  MediaLibraryRunner(const MediaLibraryRunner&) = delete;
  MediaLibraryRunner& operator=(const MediaLibraryRunner&) = delete;

  void Start();
  void Pause();
  void Resume();
  // Stops the background task, waiting at most kStopLimit; a task that
  // takes longer stops in the background.
  void Stop();

  // A file-system pass with the scan memory forgotten first.
  util::Status TriggerScan();
  // A file-system pass that keeps the scan memory.
  util::Status TriggerCachedScan();
  // Marks the refresh in the library's row until it ends whole, so that one
  // cut short is resumed (ResumeLanguageRefresh) after a restart; one that
  // fails is tried again at the next pass and shows its error until then.
  util::Status TriggerLanguageRefresh();
  // A refresh that the row marks as not ended, without marking it again.
  void ResumeLanguageRefresh();

  // Ends the scan-control subscription.
  void Cleanup();
  // Marks the runner as removed: no more status or change-time writes, and
  // its scanner stores nothing more.
  void Detach();

  // One pass under the scan lock and the library's pass lock in the
  // database (the background task's unit of work); skipped while another
  // instance holds the pass lock. The pass reads its library again first and
  // checks before each write that it still holds the lock (LibraryPass): a
  // lost lock ends it with an error, a deletion waiting for the lock ends it
  // as a cancellation, and a library gone or disabled retires the runner.
  util::Status Scan(const util::Context& ctx);
  // The library was found gone or disabled: the runner is detached and does
  // nothing more; its manager drops it.
  bool Retired() const { return retired_; }

  // Takes and announces the status, and stores it; a status that the
  // database missed is written again while the runner waits between passes.
  util::Status SetStatus(std::string_view status);
  util::Status SetDisabled(bool disabled);
  // The status of a disabled library: Error when its folder is unavailable,
  // else Stopped.
  void RefreshDisabledHealth();
  util::Status UpdateLastChangeTime();

  void MarkVideoCountDirty();
  void ClearVideoCountDirty();
  // A copy of the record, its video count recounted when it was marked
  // stale.
  util::Result<domain::MediaLibrary> RefreshVideoCountIfDirty();

  // Copies status, error message and video count into `target`.
  void ApplyStateTo(domain::MediaLibrary& target) const;
  // Takes the stored fields of `source`; the run-time state stays, but for
  // the status while another instance holds the passes.
  void SyncHydratedLibrary(const domain::MediaLibrary& source);
  void UpdateLibraryName(const std::string& name);
  // Waits for a running pass; a non-empty name and path and a positive
  // interval replace the record's, which then goes to the scanner.
  void UpdateLibraryDefinition(const domain::MediaLibrary& definition);

  uint64_t LibraryID() const;
  std::string LibraryPath() const;
  domain::MediaLibrary Library() const;

  // Each waits for a running pass.
  int ClearMetaFailures();
  bool ClearMetaFailure(const std::string& path);
  void LogMetaFailures();

 private:
  MediaLibraryRunner(std::shared_ptr<store::Store> store, const domain::MediaLibrary& library,
                     std::shared_ptr<RunnerCatalogue> catalogue, std::unique_ptr<scan::LibraryScanner> scanner);
  static std::shared_ptr<MediaLibraryRunner> Init(std::shared_ptr<MediaLibraryRunner> runner);

  void ScanTask(const util::Context& ctx, ::runtime::taskctl::TaskState state);
  // The write check of the running pass; retires the runner when its
  // library is gone or disabled.
  util::Status CheckPass();
  void Retire();
  // A pass that fails before it starts: the library reads Error with the
  // failure's message.
  util::Status FailBeforePass(const util::Error& error);
  util::Result<bool> RunScanTask(const util::Context& ctx, const scantask::Type& kind);
  std::chrono::seconds CurrentScanInterval() const;
  // Waits `wait` or until ctx ends (true), writing the status again
  // meanwhile while the database missed it.
  bool WaitWritingStatus(const util::Context& ctx, std::chrono::seconds wait);
  util::Status WriteStatus();
  void RetryStatusWrite();
  void TriggerFilesystemScan(bool reset);
  void WakeControllerForRequestedTask(bool reset);
  void HandleScanControlEvent(const event::MediaLibraryScanControlPayload& payload);
  // Clears the error message; logs the recovery when there was one.
  void ClearErrorMessage();
  void SetErrorMessage(std::string message);

  std::shared_ptr<store::Store> store_;
  std::shared_ptr<RunnerCatalogue> catalogue_;
  std::unique_ptr<scan::LibraryScanner> scanner_;
  std::shared_ptr<::runtime::taskctl::TaskController> controller_;
  logging::Entry logger_;
  event::MediaLibraryEventPublisher publisher_;
  std::function<void()> unsubscribe_;
  scan::RepeatedErrorSuppressor error_suppressor_;
  std::atomic<bool> detached_ = false;
  std::atomic<bool> retired_ = false;

  mutable std::shared_mutex mu_;  // guards library_ and video_count_dirty_at_
  domain::MediaLibrary library_;
  util::SysTime video_count_dirty_at_{};

  std::mutex status_write_mu_;  // one status write at a time
  std::atomic<bool> status_unwritten_ = false;

  std::mutex scan_mu_;           // held for a whole pass
  LibraryPass* pass_ = nullptr;  // the running pass, under scan_mu_
  // The last pass was skipped for another instance's; the status is then
  // that instance's, read from the store.
  std::atomic<bool> passing_elsewhere_ = false;
  // The error message is that of a language refresh that failed, which the
  // refresh clears once it ends whole.
  std::atomic<bool> refresh_failed_ = false;
  scantask::Scheduler scheduler_;
};

}  // namespace medialib::runner
