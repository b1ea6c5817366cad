/*
 * Runs the file scans and language refreshes of one library on a TaskController and keeps its
 * status in memory, in the store and on the event bus. Triggers put a request into scheduler_ and
 * wake the controller, whose task ScanTask calls Scan, waits and repeats. Scan takes scan_mu_, a
 * process slot and the database pass lock, in that order, before scheduler_ hands out the work.
 * Threads share library_ under mu_, which is held for short copies and updates and not across
 * store calls.
 */
#include "medialib/runtime/media_library_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <thread>

#include "logging/eventlog.h"
#include "medialib/domain/errors.h"
#include "medialib/domain/library_path.h"
#include "medialib/domain/logger.h"
#include "medialib/event/subscriber.h"
#include "medialib/runtime/pass_slots.h"
#include "medialib/runtime/scan_error.h"
#include "medialib/runtime/stored_library_record.h"
#include "medialib/scan/media_library_scanner.h"
#include "util/duration.h"

namespace medialib::runner {

using ::runtime::taskctl::TaskState;

namespace {
namespace media_library_runner_cc {

namespace eventlog = logging::eventlog;

// At the stored times' precision, so that the record and the row agree.
util::SysTime Now() { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); }

}  // namespace media_library_runner_cc
}  // namespace

// The controller's task and the write check capture a bare this, so neither may outlive the
// runner; the destructor stops the controller for that reason. The video count starts marked as
// stale, so the first RefreshVideoCountIfDirty counts.
MediaLibraryRunner::MediaLibraryRunner(std::shared_ptr<store::Store> store, const domain::MediaLibrary& library,
                                       std::shared_ptr<RunnerCatalogue> catalogue,
                                       std::unique_ptr<scan::LibraryScanner> scanner)
    : store_(std::move(store)),
      catalogue_(std::move(catalogue)),
      scanner_(std::move(scanner)),
      logger_(domain::GetLogger(library.UserID, {fmt::format("library:{}", library.ID)})),
      publisher_(library.UserID),
      library_(library),
      video_count_dirty_at_(std::chrono::system_clock::now()) {
  controller_ = std::make_shared<::runtime::taskctl::TaskController>(
      [this](const util::Context& ctx, TaskState state) { ScanTask(ctx, state); },
      std::vector<::runtime::taskctl::Option>{::runtime::taskctl::WithLogger(logger_),
                                              ::runtime::taskctl::WithStrictStateChecks(false)});
  scanner_->SetWriteCheck([this] { return CheckPass(); });
  scanner_->SetLibraryRecord(std::make_shared<StoredLibraryRecord>(store_, library.UserID, library.ID));
}

std::shared_ptr<MediaLibraryRunner> MediaLibraryRunner::NewMediaLibraryRunner(
    std::shared_ptr<store::Store> store, const domain::MediaLibrary& library,
    std::shared_ptr<RunnerCatalogue> catalogue) {
  auto scanner = scan::NewMediaLibraryScanner(library, catalogue);
  return NewWithScanner(std::move(store), library, std::move(catalogue), std::move(scanner));
}

std::shared_ptr<MediaLibraryRunner> MediaLibraryRunner::NewWithScanner(std::shared_ptr<store::Store> store,
                                                                       const domain::MediaLibrary& library,
                                                                       std::shared_ptr<RunnerCatalogue> catalogue,
                                                                       std::unique_ptr<scan::LibraryScanner> scanner) {
  std::shared_ptr<MediaLibraryRunner> runner(
      new MediaLibraryRunner(std::move(store), library, std::move(catalogue), std::move(scanner)));
  // The weak pointer needs the finished shared_ptr, so subscribing happens here and not in the
  // constructor. A strong one in the handler would keep the runner alive through the bus, and the
  // destructor that unsubscribes would not run. Async(false) avoids a thread per delivery, which
  // could let a stop and a following start change places.
  std::weak_ptr<MediaLibraryRunner> weak = runner;
  runner->unsubscribe_ = event::NewMediaLibraryEventSubscriber(library.UserID)
                             .SubscribeScanControl(
                                 [weak](event::MediaLibraryScanControlPayloadPtr payload) {
                                   if (auto self = weak.lock(); self && payload) self->HandleScanControlEvent(*payload);
                                 },
                                 {::runtime::teventbus::Async(false)});
  runner->RefreshDisabledHealth();
  return runner;
}

MediaLibraryRunner::~MediaLibraryRunner() {
  Cleanup();
  // The task uses every member, so it ends before any of them goes.
  controller_->Stop();
}

void MediaLibraryRunner::Start() { controller_->Start(); }
void MediaLibraryRunner::Pause() { controller_->Pause(); }
void MediaLibraryRunner::Resume() { controller_->Resume(); }

// Waits at most kStopLimit, then warns and returns while the task may still be ending. The promise
// is shared because the thread may set it after this call has returned. shared_from_this needs a
// runner owned by a shared_ptr, as the factories make it.
void MediaLibraryRunner::Stop() {
  auto stopped = std::make_shared<std::promise<void>>();
  std::future<void> done = stopped->get_future();
  // The thread keeps the runner alive until its task has ended.
  std::thread([self = shared_from_this(), stopped] {
    self->controller_->Stop();
    stopped->set_value();
  }).detach();
  if (done.wait_for(kStopLimit) == std::future_status::ready) return;
  media_library_runner_cc::eventlog::Warn(logger_, "停止媒体库任务超时",
                                          {fmt::format("媒体库ID: {}", LibraryID()), "路径: " + LibraryPath(),
                                           "等待时限: " + util::FormatDuration(kStopLimit)});
}

// Unlike TriggerCachedScan it resets the scanner's state. Ok does not mean that a scan ran: the
// pass comes later on the controller, and a skipped trigger answers Ok too.
util::Status MediaLibraryRunner::TriggerScan() {
  TriggerFilesystemScan(true);
  return util::Ok();
}

util::Status MediaLibraryRunner::TriggerCachedScan() {
  TriggerFilesystemScan(false);
  return util::Ok();
}

util::Status MediaLibraryRunner::TriggerLanguageRefresh() {
  const domain::MediaLibrary library = Library();
  // The request is stored before the scheduler hears of it, so the pass woken below takes its
  // begin time after the request time.
  if (auto marked = store_->MarkLanguageRefreshRequested(library.UserID, library.ID, media_library_runner_cc::Now());
      !marked) {
    // The refresh still runs; only a restart before it ends would not see it.
    media_library_runner_cc::eventlog::Warn(
        logger_, "语言刷新任务记录失败",
        {fmt::format("媒体库ID: {}", library.ID), "错误: " + marked.error().message()});
  }
  ResumeLanguageRefresh();
  return util::Ok();
}

void MediaLibraryRunner::ResumeLanguageRefresh() {
  scheduler_.RequestLanguageRefresh();
  WakeControllerForRequestedTask(false);
}

void MediaLibraryRunner::TriggerFilesystemScan(bool reset) {
  if (!scheduler_.RequestFilesystemScan()) {
    media_library_runner_cc::eventlog::Info(
        logger_, "文件扫描触发已跳过", {fmt::format("媒体库ID: {}", LibraryID()), "原因: 语言刷新任务等待中或执行中"});
    return;
  }
  WakeControllerForRequestedTask(reset);
}

void MediaLibraryRunner::WakeControllerForRequestedTask(bool reset) {
  if (controller_->IsStarted()) {
    // Pausing cancels a running pass or the wait; resuming starts the
    // requested pass as soon as the cancelled one has returned.
    controller_->Pause();
    if (reset) scanner_->ResetScanState();
    controller_->Resume();
    return;
  }
  if (reset) scanner_->ResetScanState();
  controller_->Start();
}

// The scanner's write check and the pass itself come here. pass_ is null outside a pass, when
// there is no lock to check. A library gone or disabled retires the runner for good; a lost lock,
// a yield to a deletion or a failed read ends this pass and leaves the next one possible.
util::Status MediaLibraryRunner::CheckPass() {
  if (pass_ == nullptr) return util::Ok();
  util::Status writable = pass_->CheckWritable();
  if (writable) return writable;
  const util::Error& why = writable.error();
  if (why.Is(domain::kErrLibraryNotFound) || why.Is(domain::kErrLibraryDisabled)) Retire();
  return writable;
}

void MediaLibraryRunner::Retire() {
  Detach();
  if (retired_.exchange(true)) return;
  media_library_runner_cc::eventlog::Info(
      logger_, "媒体库任务已结束",
      {fmt::format("媒体库ID: {}", LibraryID()), "路径: " + LibraryPath(), "原因: 媒体库已删除或已停用"});
}

void MediaLibraryRunner::Cleanup() {
  if (unsubscribe_) {
    unsubscribe_();
    unsubscribe_ = nullptr;
  }
}

// From here SetStatus, UpdateLastChangeTime, RetryStatusWrite and RefreshDisabledHealth return at
// once, so a pass still winding down starts no new writes of status or change time.
void MediaLibraryRunner::Detach() {
  detached_ = true;
  scanner_->Detach();
}

void MediaLibraryRunner::ScanTask(const util::Context& ctx, TaskState state) {
  if (state == TaskState::kStopped) {
    (void)SetStatus(domain::kMediaLibraryStatusStopped);
    return;
  }
  if (state != TaskState::kRunning) return;
  // After a pass ended by an outage the next one follows soon, each wait
  // twice the last, up to the scan interval.
  std::chrono::seconds outage_wait = kFirstOutageWait;
  while (!ctx.Done() && !retired_) {
    util::Status outcome = Scan(ctx);
    if (retired_) break;
    if (outcome) {
      // A success goes to the suppressor too, so that it sees the failure end; a cancelled pass is
      // neither logged nor told to it.
      error_suppressor_.ShouldLogAndUpdate(outcome);
    } else if (!outcome.error().Is(util::kErrCanceled) && error_suppressor_.ShouldLogAndUpdate(outcome)) {
      media_library_runner_cc::eventlog::Warn(logger_, "媒体库扫描失败", {"错误: " + outcome.error().message()});
    }
    std::chrono::seconds wait = CurrentScanInterval();
    // With a first wait of 5 s and an interval of 60 s, say, outages in a row wait 5, 10, 20, 40
    // and then 60 s. Another outcome puts the next outage back to the first wait.
    if (!outcome && IsOutage(outcome.error(), *catalogue_)) {
      wait = std::min(wait, outage_wait);
      outage_wait = std::min(2 * outage_wait, CurrentScanInterval());
    } else {
      outage_wait = kFirstOutageWait;
    }
    if (WaitWritingStatus(ctx, wait)) return;
  }
  // The controller calls a task that returns at once again.
  if (retired_) ctx.Wait();
}

// Sleeps for the given time and returns true if ctx has ended. While a status write is outstanding
// the sleep is cut into slices: with 60 s to wait and a retry step of 25 s, say, writes are tried
// at about 25, 50 and 60 s. Once one succeeds, the rest is slept in one piece.
bool MediaLibraryRunner::WaitWritingStatus(const util::Context& ctx, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (status_unwritten_) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return ctx.Done();
    if (ctx.WaitFor(std::min<std::chrono::steady_clock::duration>(left, kStatusWriteRetry))) return true;
    RetryStatusWrite();
  }
  const auto left = deadline - std::chrono::steady_clock::now();
  return ctx.WaitFor(std::max(left, std::chrono::steady_clock::duration::zero()));
}

// scan_mu_ stays held for the whole pass, including the wait for a slot, so calls that take it,
// such as UpdateLibraryDefinition, block until the pass is over.
util::Status MediaLibraryRunner::Scan(const util::Context& ctx) {
  std::lock_guard pass(scan_mu_);
  // The pass waits its turn among the process's passes; the request stays
  // pending meanwhile.
  std::optional<PassSlots::Slot> slot = PassSlots::Process().Acquire(ctx);
  if (!slot) return util::Fail(*ctx.Err());
  // Instances on one database pass over a library one at a time. While
  // another one does, this pass is skipped: no status is written and the
  // request waits for the next pass.
  auto pass_lock = store_->TryLockLibraryPass(LibraryID());
  // An error leaves it unknown who holds the lock, while an empty pointer means another instance
  // does. passing_elsewhere_ records the second case and lets SyncHydratedLibrary take the status
  // from the store meanwhile.
  if (!pass_lock) {
    passing_elsewhere_ = false;
    return FailBeforePass(pass_lock.error());
  }
  passing_elsewhere_ = !*pass_lock;
  if (!*pass_lock) {
    media_library_runner_cc::eventlog::Info(
        logger_, "媒体库扫描已跳过", {fmt::format("媒体库ID: {}", LibraryID()), "原因: 另一实例正在扫描此媒体库"});
    return util::Ok();
  }
  const domain::MediaLibrary library = Library();
  LibraryPass held(ctx, store_, std::move(*pass_lock), library.UserID, library.ID);
  // pass_ points at a local, so each way out below clears it; CheckPass would otherwise reach a
  // destroyed object. held goes on return, after the final status write, so the lock covers that
  // write too.
  pass_ = &held;
  // The library as stored now: one deleted or disabled elsewhere is not
  // passed over again, and a deletion waiting for the lock goes first.
  if (auto current = CheckPass(); !current) {
    pass_ = nullptr;
    if (retired_ || current.error().Is(util::kErrCanceled)) return util::Ok();
    return FailBeforePass(current.error());
  }
  std::optional<scantask::Type> kind;
  // The lambda gathers its returns into one outcome, so the bookkeeping below runs however the
  // pass went. If the running status cannot be written, kind stays empty: nothing was begun, so
  // Finish is not called.
  util::Status outcome = [&]() -> util::Status {
    if (auto running = SetStatus(domain::kMediaLibraryStatusRunning); !running) return running;
    kind = scheduler_.Begin();
    const bool refresh = *kind == scantask::kMetadataLanguageRefresh;
    const util::SysTime began = media_library_runner_cc::Now();
    auto changed = RunScanTask(held.Context(), *kind);
    // A pass that the watch ended ends for the watch's reason.
    if (auto ended = held.Ended(); ended && !ctx.Done()) return util::Fail(*ended);
    if (!changed) return util::Fail(changed.error());
    // began was taken before the refresh ran, so a request stored meanwhile carries a later time
    // than the one passed here. A failed refresh has returned above, which leaves its stored
    // request for a restart.
    if (refresh) {
      if (auto ended = store_->EndLanguageRefresh(library.UserID, library.ID, began); !ended) return ended;
    }
    if (*changed) {
      if (auto stamped = UpdateLastChangeTime(); !stamped) return stamped;
    }
    // Only a pass that looked at the files can tell that what failed is
    // cured; a language refresh leaves the error as it is, but for its own.
    if (refresh_failed_.exchange(false) || !refresh) ClearErrorMessage();
    return util::Ok();
  }();
  const bool refresh_cut = !outcome && kind == scantask::kMetadataLanguageRefresh && !retired_ && !detached_;
  // A refresh that did not end is the next pass's work, whatever ended it.
  if (refresh_cut) scheduler_.RequestLanguageRefresh();
  if (!outcome) {
    if (auto done = ScanContextDoneError(ctx)) {
      outcome = util::Fail(*done);
    } else if (!retired_ && !outcome.error().Is(util::kErrCanceled)) {
      // Detached, retired or yielding to a deletion is no failure of the pass.
      SetErrorMessage(FormatScanError(&outcome.error()));
      // Remembers that the error came from a refresh, so that a later good refresh may clear it.
      // An error from a file scan leaves the flag false and stays until a good file scan.
      refresh_failed_ = refresh_cut;
    }
  }
  const bool pending = kind && scheduler_.Finish(*kind);
  // A pass cancelled for a new request leaves the status to the next pass.
  if (!(ctx.Done() && pending)) {
    // The status follows the message kept in library_ and not this pass's outcome: after a failed
    // file scan, a good language refresh still ends in the error status. The inner scope releases
    // mu_ before SetStatus locks it again.
    std::string message;
    {
      std::shared_lock lock(mu_);
      message = library_.ErrorMessage;
    }
    (void)SetStatus(message.empty() ? domain::kMediaLibraryStatusIdle : domain::kMediaLibraryStatusError);
  }
  pass_ = nullptr;
  return outcome;
}

// The message is set first, since SetStatus writes both. No task was begun, so the request stays
// for the next pass.
util::Status MediaLibraryRunner::FailBeforePass(const util::Error& error) {
  SetErrorMessage(FormatScanError(&error));
  (void)SetStatus(domain::kMediaLibraryStatusError);
  return util::Fail(error);
}

util::Result<bool> MediaLibraryRunner::RunScanTask(const util::Context& ctx, const scantask::Type& kind) {
  const auto start = std::chrono::steady_clock::now();
  const std::string id_line = fmt::format("媒体库ID: {}", LibraryID());
  if (kind == scantask::kMetadataLanguageRefresh) {
    if (auto done = ctx.Err()) return util::Fail(*done);
    const std::string path = LibraryPath();
    // A file scan checks through the scanner's write check; a refresh is checked here once and
    // then depends on the watch to cancel ctx.
    if (auto writable = CheckPass(); !writable) return util::Fail(writable.error());
    media_library_runner_cc::eventlog::Info(logger_, "媒体库任务开始",
                                            {fmt::format("任务类型: {}", kind), id_line, "路径: " + path});
    auto updated = catalogue_->RefreshMediaLanguageByLibraryPathWithContext(ctx, path);
    if (!updated) return util::Fail(updated.error());
    media_library_runner_cc::eventlog::Info(
        logger_, "媒体库任务完成",
        {fmt::format("任务类型: {}", kind), id_line, fmt::format("更新媒体数: {}", *updated),
         media_library_runner_cc::eventlog::DurationField(start)});
    // A count returned after ctx ended does not prove that the refresh was complete, so it is
    // reported as cut and requested again.
    if (auto done = ctx.Err()) return util::Fail(*done);
    return *updated > 0;
  }
  auto changed = scanner_->Scan(ctx);
  if (!changed) return changed;
  if (*changed) {
    media_library_runner_cc::eventlog::Info(
        logger_, "媒体库任务完成",
        {fmt::format("任务类型: {}", scantask::kFilesystemScan), id_line, "存在变更: true",
         media_library_runner_cc::eventlog::DurationField(start)});
  }
  return changed;
}

std::chrono::seconds MediaLibraryRunner::CurrentScanInterval() const {
  std::shared_lock lock(mu_);
  int64_t seconds = library_.ScanSetting.ScanInterval;
  return std::chrono::seconds(seconds > 0 ? seconds : domain::kDefaultScanIntervalSeconds);
}

// A payload with library id 0 is taken by each of the user's runners, one with id 7 just by the
// runner of library 7. An unknown type does nothing. A stop can hold up the delivery for
// kStopLimit.
void MediaLibraryRunner::HandleScanControlEvent(const event::MediaLibraryScanControlPayload& payload) {
  if (payload.LibraryID != 0 && payload.LibraryID != LibraryID()) return;
  const std::string& type = payload.Type;
  if (type == event::kScanControlStop) {
    Stop();
  } else if (type == event::kScanControlPause) {
    Pause();
  } else if (type == event::kScanControlStart) {
    Start();
  } else if (type == event::kScanControlResume) {
    Resume();
  } else if (type == event::kScanControlTrigger) {
    TriggerFilesystemScan(true);
  }
}

// Memory changes first, because WriteStatus reads the status from there. The event goes out even
// when the write failed, so listeners follow the runner and not the store; the caller gets the
// write's result.
util::Status MediaLibraryRunner::SetStatus(std::string_view status) {
  if (detached_) return util::Ok();
  domain::MediaLibrary copy;
  {
    std::unique_lock lock(mu_);
    library_.Status = std::string(status);
    copy = library_;
  }
  util::Status written = WriteStatus();
  publisher_.PublishStatusChange(&copy);
  return written;
}

// Takes status_write_mu_ and then, inside Library(), mu_, so a caller must hold neither.
util::Status MediaLibraryRunner::WriteStatus() {
  // The status is read under the write lock, so that the last write holds
  // the latest status whichever thread set it.
  std::lock_guard lock(status_write_mu_);
  const domain::MediaLibrary current = Library();
  util::Status written = store_->UpdateLibraryState(current.UserID, current.ID, current.Status, current.ErrorMessage);
  // Only a database that could not be reached misses a status for a while.
  status_unwritten_ = !written && catalogue_->FailureKindOf(written.error()) == media::command::FailureKind::kDatabase;
  return written;
}

void MediaLibraryRunner::RetryStatusWrite() {
  if (detached_ || !status_unwritten_) return;
  (void)WriteStatus();
}

// The store goes first: if its write fails, the runner's copy stays as it was. Enabling sets the
// stopped status and does not start the task. Disabling stops the task before the path check,
// whose result is then written over the status the ended task left.
util::Status MediaLibraryRunner::SetDisabled(bool disabled) {
  domain::MediaLibrary current = Library();
  if (auto written = store_->UpdateLibraryDisabled(current.UserID, current.ID, disabled); !written) return written;
  {
    std::unique_lock lock(mu_);
    library_.Disabled = disabled;
  }
  if (!disabled) return SetStatus(domain::kMediaLibraryStatusStopped);
  Stop();
  RefreshDisabledHealth();
  return util::Ok();
}

void MediaLibraryRunner::RefreshDisabledHealth() {
  domain::MediaLibrary current = Library();
  if (detached_ || !current.Disabled) return;
  if (auto exists = domain::ValidatePathExists(current.UserID, current.Path); !exists) {
    SetErrorMessage(FormatScanError(&exists.error()));
    (void)SetStatus(domain::kMediaLibraryStatusError);
    return;
  }
  ClearErrorMessage();
  (void)SetStatus(domain::kMediaLibraryStatusStopped);
}

util::Status MediaLibraryRunner::UpdateLastChangeTime() {
  if (detached_) return util::Ok();
  domain::MediaLibrary current = Library();
  const util::SysTime now = media_library_runner_cc::Now();
  if (auto written = store_->UpdateLastChangeTime(current.UserID, current.ID, now); !written) return written;
  std::unique_lock lock(mu_);
  library_.LastChangeTime = now;
  return util::Ok();
}

// Changes memory alone; the next SetStatus carries the message to the store.
void MediaLibraryRunner::SetErrorMessage(std::string message) {
  std::unique_lock lock(mu_);
  library_.ErrorMessage = std::move(message);
}

void MediaLibraryRunner::ClearErrorMessage() {
  std::string old;
  std::string path;
  uint64_t id = 0;
  {
    std::unique_lock lock(mu_);
    old = std::exchange(library_.ErrorMessage, "");
    path = library_.Path;
    id = library_.ID;
  }
  if (old.empty()) return;
  media_library_runner_cc::eventlog::Info(logger_, "媒体库恢复正常",
                                          {fmt::format("媒体库ID: {}", id), "路径: " + path, "原错误: " + old});
}

void MediaLibraryRunner::MarkVideoCountDirty() {
  std::unique_lock lock(mu_);
  video_count_dirty_at_ = std::chrono::system_clock::now();
}

void MediaLibraryRunner::ClearVideoCountDirty() {
  std::unique_lock lock(mu_);
  video_count_dirty_at_ = util::SysTime{};
}

// Counts without holding mu_, since the query may be slow. If the count was marked at 10:00 and is
// marked again at 10:01 during the query, the times differ and the mark stays, so the next call
// counts again. A failed count keeps the mark too; the zero time means no mark.
util::Result<domain::MediaLibrary> MediaLibraryRunner::RefreshVideoCountIfDirty() {
  domain::MediaLibrary copy;
  util::SysTime dirty_at;
  {
    std::shared_lock lock(mu_);
    copy = library_;
    dirty_at = video_count_dirty_at_;
  }
  if (dirty_at == util::SysTime{}) return copy;
  auto count = catalogue_->GetLibraryVideoCountByPath(copy.UserID, copy.Path);
  if (!count) return util::FailWrap("get library video count failed", count.error());
  std::unique_lock lock(mu_);
  library_.VideoCount = *count;
  // A marking made while counting keeps the count stale.
  if (video_count_dirty_at_ == dirty_at) video_count_dirty_at_ = util::SysTime{};
  return library_;
}

void MediaLibraryRunner::ApplyStateTo(domain::MediaLibrary& target) const {
  std::shared_lock lock(mu_);
  target.Status = library_.Status;
  target.ErrorMessage = library_.ErrorMessage;
  target.VideoCount = library_.VideoCount;
}

// Leaves the error message and the video count alone, since the runner maintains them itself and
// hands them out through ApplyStateTo. The status is taken just while another instance does the
// pass and sets it.
void MediaLibraryRunner::SyncHydratedLibrary(const domain::MediaLibrary& source) {
  std::unique_lock lock(mu_);
  library_.ID = source.ID;
  library_.CreatedAt = source.CreatedAt;
  library_.UpdatedAt = source.UpdatedAt;
  library_.UserID = source.UserID;
  library_.Name = source.Name;
  library_.Path = source.Path;
  library_.Disabled = source.Disabled;
  library_.LastChangeTime = source.LastChangeTime;
  library_.ScanSetting = source.ScanSetting;
  if (passing_elsewhere_) library_.Status = source.Status;
}

void MediaLibraryRunner::UpdateLibraryName(const std::string& name) {
  std::unique_lock lock(mu_);
  library_.Name = name;
}

// Waits for a running pass, so the scanner's library is not replaced in the middle of it. An empty
// name or path means no change, and an interval of 0 or less leaves the whole old ScanSetting in
// place.
void MediaLibraryRunner::UpdateLibraryDefinition(const domain::MediaLibrary& definition) {
  std::lock_guard pass(scan_mu_);
  domain::MediaLibrary copy;
  {
    std::unique_lock lock(mu_);
    if (!definition.Name.empty()) library_.Name = definition.Name;
    if (!definition.Path.empty()) library_.Path = definition.Path;
    if (definition.ScanSetting.ScanInterval > 0) library_.ScanSetting = definition.ScanSetting;
    copy = library_;
  }
  scanner_->ReplaceLibrary(copy);
}

uint64_t MediaLibraryRunner::LibraryID() const {
  std::shared_lock lock(mu_);
  return library_.ID;
}

std::string MediaLibraryRunner::LibraryPath() const {
  std::shared_lock lock(mu_);
  return library_.Path;
}

domain::MediaLibrary MediaLibraryRunner::Library() const {
  std::shared_lock lock(mu_);
  return library_;
}

// Shares scan_mu_ with the pass, so the scanner's failure records are not touched while it scans;
// the call may wait for a whole pass.
int MediaLibraryRunner::ClearMetaFailures() {
  std::lock_guard pass(scan_mu_);
  return scanner_->ClearMetaFailures();
}

bool MediaLibraryRunner::ClearMetaFailure(const std::string& path) {
  std::lock_guard pass(scan_mu_);
  return scanner_->ClearMetaFailure(path);
}

void MediaLibraryRunner::LogMetaFailures() {
  std::lock_guard pass(scan_mu_);
  scanner_->LogMetaFailures();
}

}  // namespace medialib::runner
