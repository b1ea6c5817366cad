/*
 * Runs one user's match tasks one after another in the background and reports their status changes
 * to subscribers. EnqueueTask records a task and makes sure a dispatcher thread is running; that
 * thread moves ids from source_ into a one-worker pool, where ExecuteTask marks the task running,
 * runs it and finishes it. The task maps, the subscribers and stopped_ are guarded by mu_, which
 * methods ending in Locked expect to be held already. Tasks stay in the maps only while queued or
 * running. Stop is final: later submissions are refused.
 */
#include "media/matchtask/queue.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include "logging/eventlog.h"
#include "media/event/subscriber.h"
#include "util/duration.h"
#include "util/text.h"

namespace media::matchtask {

using domain::MediaMatchTaskSnapshot;

namespace {
namespace queue_cc {

// EnqueueTask does not wake a loop that is already running, so a new task can wait up to this long
// before it is picked up.
constexpr auto kDispatchPoll = std::chrono::milliseconds(150);
constexpr auto kPoolReleaseTimeout = std::chrono::seconds(2);
constexpr size_t kMinSubscriberBuffer = 16;

util::SysTime Now() { return std::chrono::system_clock::now(); }

// The ids 3 and 7 give "[3 7]"; no ids give "[]".
std::string IDList(const std::vector<uint64_t>& ids) {
  std::vector<std::string> parts;
  for (uint64_t id : ids) parts.push_back(std::to_string(id));
  return "[" + util::Join(parts, " ") + "]";
}

std::vector<std::string> TaskLines(const MediaMatchTaskSnapshot& s, std::string_view took_label, util::SysTime from,
                                   util::SysTime to) {
  using logging::eventlog::Field;
  return {Field("任务ID", std::string_view(s.TaskID)), Field("任务类型", std::string_view(s.Kind)),
          Field("媒体ID列表", std::string_view(IDList(s.SourceMediaIDs))),
          Field(took_label, std::string_view(util::FormatDuration(to - from)))};
}

// The status reads queued even when the submission joined a task that is already running.
domain::MediaMatchTaskSubmitResult SubmitResult(const MediaMatchTaskSnapshot& s) {
  return {s.TaskID, std::string(domain::kMediaMatchTaskStatusQueued), s.Kind, s.SourceMediaIDs};
}

// The outcome of a run, turning an escaped exception into an error.
util::Status RunGuarded(const MatchTaskPayload& payload, const util::Context& ctx, MatchTaskOperator& op) {
  // An exception that got past here would skip FinishTask, leaving the task active and its
  // fingerprint taken. util::Error has its own clause to keep its identity, so a thrown
  // kErrCanceled still counts as a cancellation; the other clauses keep text only.
  try {
    return payload.Run(ctx, op);
  } catch (const util::Error& e) {
    return util::Fail(e);
  } catch (const std::exception& e) {
    return util::Fail(e.what());
  } catch (...) {
    return util::Fail("match task raised an unknown exception");
  }
}

}  // namespace queue_cc
}  // namespace

MatchTaskQueue::MatchTaskQueue(std::string user_id, std::shared_ptr<MatchTaskOperator> op,
                               std::shared_ptr<store::Store> store, logging::Entry logger,
                               std::chrono::milliseconds idle_time)
    : userID_(std::move(user_id)),
      operator_(std::move(op)),
      store_(std::move(store)),
      logger_(std::move(logger)),
      idleTime_(idle_time) {
  // Both hooks lock mu_, so a call on source_ that runs them must be made without holding it.
  source_ = std::make_unique<runtime::taskflow::QueueTaskSource>(runtime::taskflow::QueueSourceHooks{
      .RefillIfEmpty = [this](runtime::taskflow::QueueTaskSource& source) { RefillPendingTasks(source); },
      .IsTaskValid = [this](const std::string& id) { return IsTaskPending(id); },
  });
  // Non-blocking, so a busy worker makes Submit refuse at once and the dispatcher stays free to
  // notice a stop.
  auto pool = runtime::taskpool::NewTaskPool(
      1, [this](const std::string& id) { ExecuteTask(id); }, 1,
      {runtime::taskpool::WithNonblocking(true), runtime::taskpool::WithIdleTimeout(idleTime_)});
  if (!pool) std::terminate();  // cannot fail with these arguments
  pool_ = std::move(*pool);
}

MatchTaskQueue::~MatchTaskQueue() { Stop(); }

std::shared_ptr<MatchTaskQueue> NewMatchTaskQueue(std::string user_id, std::shared_ptr<MatchTaskOperator> op,
                                                  std::shared_ptr<store::Store> store, logging::Entry logger,
                                                  std::chrono::milliseconds idle_time) {
  auto queue = std::make_shared<MatchTaskQueue>(std::move(user_id), std::move(op), std::move(store), std::move(logger),
                                                idle_time);
  // Done here and not in the constructor, because weak_from_this works only once a shared_ptr owns
  // the queue.
  queue->SubscribeMediaDeleteEvents();
  return queue;
}

// ---- Submission ----

util::Result<domain::MediaMatchTaskSubmitResult> MatchTaskQueue::EnqueueTask(
    std::shared_ptr<const MatchTaskPayload> payload) {
  std::lock_guard lock(mu_);
  // Stop sets the flag under the same lock, so no dispatcher can be started after it has taken the
  // old one away.
  if (stopped_) return util::Fail(kErrMatchTaskQueueStopped);
  std::string fingerprint = payload->Fingerprint();
  // The new payload is dropped and the caller gets the id of the active task.
  if (auto it = fingerprintToTask_.find(fingerprint); it != fingerprintToTask_.end()) {
    if (auto task = tasksByID_.find(it->second); task != tasksByID_.end()) {
      return queue_cc::SubmitResult(task->second->snapshot);
    }
  }
  std::string id = fmt::format("match-{}", ++taskSeq_);
  auto record = std::make_shared<TaskRecord>();
  record->snapshot = MediaMatchTaskSnapshot{
      .TaskID = id,
      .Fingerprint = fingerprint,
      .Status = std::string(domain::kMediaMatchTaskStatusQueued),
      .Kind = payload->Kind(),
      .SourceMediaIDs = payload->SourceMediaIDs(),
      .SubmittedAt = queue_cc::Now(),
  };
  record->payload = std::move(payload);
  // The record, the id lists and the queued event are all handled under one lock. The worker needs
  // that lock to mark the task running, so subscribers see queued before running.
  tasksByID_[id] = record;
  activeTaskIDs_.push_back(id);
  fingerprintToTask_[fingerprint] = id;
  source_->Append(id);
  StartDispatchLocked();
  BroadcastLocked(*record);
  return queue_cc::SubmitResult(record->snapshot);
}

// ---- Dispatch ----

void MatchTaskQueue::StartDispatchLocked() {
  if (dispatching_) return;
  // A loop that ended cleared dispatching_ as its last use of mu_, so its
  // thread is ending and the join never waits for this lock.
  if (dispatcher_.joinable()) dispatcher_.join();
  dispatcher_ = std::thread([this] { HandleTaskLoop(); });
  // Setting this after the thread has started is fine: the loop reads and clears it under mu_,
  // which the caller still holds.
  dispatching_ = true;
}

void MatchTaskQueue::HandleTaskLoop() {
  auto& notifications = pool_->GetNotificationChan();
  auto last_active = std::chrono::steady_clock::now();
  for (;;) {
    // Called before mu_ is taken, since the source's hooks lock it themselves.
    SubmitPendingTasks();
    notifications.PopFor(queue_cc::kDispatchPoll);  // a finished task, or the next tick
    std::lock_guard lock(mu_);
    auto now = std::chrono::steady_clock::now();
    // Idle time counts from the last pass that saw an active task, so a long run does not end the
    // loop.
    if (!activeTaskIDs_.empty()) last_active = now;
    if (stopped_ || now - last_active >= idleTime_) {
      // Cleared under the lock that also covers the idle check. A concurrent EnqueueTask is
      // therefore either seen as active or finds the flag false and starts a new thread.
      dispatching_ = false;
      return;
    }
  }
}

// An id is acknowledged only once the pool has taken it. On a refusal it goes back to the source
// and the loop waits for a finished task or the next tick.
void MatchTaskQueue::SubmitPendingTasks() {
  while (auto id = source_->Next()) {
    if (!pool_->Submit(*id)) {
      source_->Requeue(*id);
      return;
    }
    source_->Ack(*id);
  }
}

void MatchTaskQueue::RefillPendingTasks(runtime::taskflow::QueueTaskSource& source) {
  std::lock_guard lock(mu_);
  for (const auto& id : activeTaskIDs_) {
    // Ids and records are added and removed together under mu_, so at() finds each one. A task the
    // pool has accepted but not started still counts as queued and may be appended twice;
    // MarkTaskRunning turns the second start away.
    if (tasksByID_.at(id)->snapshot.Status == domain::kMediaMatchTaskStatusQueued) source.Append(id);
  }
}

bool MatchTaskQueue::IsTaskPending(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = tasksByID_.find(id);
  return it != tasksByID_.end() && it->second->snapshot.Status == domain::kMediaMatchTaskStatusQueued;
}

// ---- Running ----

void MatchTaskQueue::ExecuteTask(const std::string& id) {
  std::shared_ptr<TaskRecord> record = MarkTaskRunning(id);
  // The task was cancelled while it waited, or it was already started.
  if (!record) return;
  std::optional<util::Context> ctx = taskCtxs_.GetStateContext(id);
  // The context may be gone if a cancellation came in just after the task was marked running.
  if (!ctx) return FinishTask(id, util::Fail(util::kErrCanceled));
  // Runs without mu_, so submissions, listings and cancellations go on during a long scrape.
  util::Status outcome = queue_cc::RunGuarded(*record->payload, *ctx, *operator_);
  taskCtxs_.CancelState(id);
  FinishTask(id, outcome);
}

std::shared_ptr<MatchTaskQueue::TaskRecord> MatchTaskQueue::MarkTaskRunning(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = tasksByID_.find(id);
  // Only a queued task may start, so a task is never run twice.
  if (it == tasksByID_.end() || it->second->snapshot.Status != domain::kMediaMatchTaskStatusQueued) return nullptr;
  std::shared_ptr<TaskRecord> record = it->second;
  // Created under the same lock that sets the running status, so a cancellation that sees a
  // running task finds a context to cancel.
  taskCtxs_.CreateOrReplaceStateContext(id);
  MediaMatchTaskSnapshot& s = record->snapshot;
  s.Status = std::string(domain::kMediaMatchTaskStatusRunning);
  s.StartedAt = queue_cc::Now();
  s.ErrorMessage.clear();
  BroadcastLocked(*record);
  logging::eventlog::Info(logger_, "媒体匹配任务开始", queue_cc::TaskLines(s, "排队耗时", s.SubmittedAt, s.StartedAt));
  return record;
}

void MatchTaskQueue::FinishTask(const std::string& id, const util::Status& outcome) {
  std::lock_guard lock(mu_);
  auto it = tasksByID_.find(id);
  if (it == tasksByID_.end()) return;
  // This reference keeps s valid after RemoveActiveTaskLocked erases the map entry, and that call
  // is given s.Fingerprint by reference.
  std::shared_ptr<TaskRecord> record = it->second;
  MediaMatchTaskSnapshot& s = record->snapshot;
  s.FinishedAt = queue_cc::Now();
  s.ErrorMessage.clear();
  if (outcome) {
    s.Status = std::string(domain::kMediaMatchTaskStatusSucceeded);
  } else if (outcome.error().Is(util::kErrCanceled)) {
    s.Status = std::string(domain::kMediaMatchTaskStatusCanceled);
  } else {
    s.Status = std::string(domain::kMediaMatchTaskStatusFailed);
    s.ErrorMessage = outcome.error().message();
  }
  BroadcastLocked(*record);
  std::vector<std::string> lines = queue_cc::TaskLines(s, "执行耗时", s.StartedAt, s.FinishedAt);
  if (s.Status == domain::kMediaMatchTaskStatusFailed) {
    lines.push_back("错误: " + s.ErrorMessage);
    logging::eventlog::Error(logger_, "媒体匹配任务失败", std::move(lines));
  } else if (s.Status == domain::kMediaMatchTaskStatusCanceled) {
    logging::eventlog::Warn(logger_, "媒体匹配任务取消", std::move(lines));
  } else {
    logging::eventlog::Info(logger_, "媒体匹配任务完成", std::move(lines));
  }
  RemoveActiveTaskLocked(id, s.Fingerprint);
}

void MatchTaskQueue::RemoveActiveTaskLocked(const std::string& id, const std::string& fingerprint) {
  tasksByID_.erase(id);
  // The entry is erased only if it still points at this task, so another task holding the same
  // fingerprint keeps its own.
  if (auto it = fingerprintToTask_.find(fingerprint); it != fingerprintToTask_.end() && it->second == id) {
    fingerprintToTask_.erase(it);
  }
  std::erase(activeTaskIDs_, id);
  taskCtxs_.CancelState(id);
}

// ---- Subscribers ----

void MatchTaskQueue::BroadcastLocked(const TaskRecord& record) {
  domain::MediaMatchTaskStatusEvent event = record.snapshot.ToStatusEvent();
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    // Does not wait for room, so a slow reader cannot hold mu_ and stall the queue.
    if (it->second->TryPush(event)) {
      ++it;
      continue;
    }
    // A subscriber that fell behind is cut off rather than silently missing
    // events; its client reconnects and gets the replay.
    it->second->Close();
    it = subscribers_.erase(it);
  }
}

MatchTaskSubscription MatchTaskQueue::SubscribeMatchTaskStatus() {
  std::lock_guard lock(mu_);
  // Sized for the replay plus what follows. A task sends at most three events (queued, running,
  // ended), so four per active task and 8 spare leave room: 3 active tasks give 20, none gives the
  // minimum of 16.
  auto events =
      std::make_shared<MatchTaskEvents>(std::max(queue_cc::kMinSubscriberBuffer, 4 * activeTaskIDs_.size() + 8));
  if (stopped_) {
    events->Close();
    return {events, [] {}};
  }
  // Replay and registration share one lock, so no status change falls between them or arrives
  // twice.
  for (const auto& id : activeTaskIDs_) events->TryPush(tasksByID_.at(id)->snapshot.ToStatusEvent());
  uint64_t subscriber_id = ++subscriberSeq_;
  subscribers_[subscriber_id] = events;
  std::weak_ptr<MatchTaskQueue> self = weak_from_this();
  // The weak pointer means a forgotten subscription does not keep the queue alive, and
  // unsubscribing after the queue is gone does nothing.
  return {events, [self, subscriber_id] {
            if (auto queue = self.lock()) queue->UnsubscribeMatchTaskStatus(subscriber_id);
          }};
}

void MatchTaskQueue::UnsubscribeMatchTaskStatus(uint64_t subscriber_id) {
  std::lock_guard lock(mu_);
  auto it = subscribers_.find(subscriber_id);
  // Already removed by an earlier call, by Stop or for falling behind.
  if (it == subscribers_.end()) return;
  it->second->Close();
  subscribers_.erase(it);
}

std::vector<domain::MediaMatchTaskStatusEvent> MatchTaskQueue::ListActiveMatchTasks() const {
  std::lock_guard lock(mu_);
  std::vector<domain::MediaMatchTaskStatusEvent> out;
  for (const auto& id : activeTaskIDs_) out.push_back(tasksByID_.at(id)->snapshot.ToStatusEvent());
  return out;
}

// ---- Cancellation ----

void MatchTaskQueue::SubscribeMediaDeleteEvents() {
  // A strong pointer would form a cycle, as the queue itself keeps the unsubscribe function.
  std::weak_ptr<MatchTaskQueue> self = weak_from_this();
  auto unsubscribe = event::NewMediaItemEventSubscriber(userID_).SubscribeMediaItemChange(
      [self](event::MediaItemChangePayloadPtr change) {
        if (!change || change->Type != event::kMediaItemChangeDelete) return;
        std::vector<uint64_t> ids;
        for (const auto& item : change->Data) {
          if (item.ID != 0) ids.push_back(item.ID);
        }
        if (ids.empty()) return;
        if (auto queue = self.lock()) queue->CancelTasksBySourceMediaIDs(ids);
      });
  // Taken only after subscribing, because the callback needs mu_ as well.
  std::lock_guard lock(mu_);
  unsubscribeDelete_ = std::move(unsubscribe);
}

void MatchTaskQueue::CancelTasksBySourceMediaIDs(const std::vector<uint64_t>& ids) {
  std::set<uint64_t> deleted(ids.begin(), ids.end());
  std::lock_guard lock(mu_);
  // Loops over a copy, since RemoveActiveTaskLocked erases from activeTaskIDs_.
  for (const std::string& id : std::vector<std::string>(activeTaskIDs_)) {
    std::shared_ptr<TaskRecord> record = tasksByID_.at(id);
    MediaMatchTaskSnapshot& s = record->snapshot;
    // One shared id is enough: a task on items 4 and 9 is cancelled when 9 is deleted. A task
    // without source items never matches.
    if (std::none_of(s.SourceMediaIDs.begin(), s.SourceMediaIDs.end(),
                     [&](uint64_t v) { return deleted.contains(v); })) {
      continue;
    }
    if (s.Status == domain::kMediaMatchTaskStatusRunning) {
      taskCtxs_.CancelState(id);  // the run's own outcome decides its status
      continue;
    }
    // No run will report an outcome for a queued task, so it is closed here. Its id may still sit
    // in the source or the pool, where the pending checks discard it.
    s.Status = std::string(domain::kMediaMatchTaskStatusCanceled);
    s.FinishedAt = queue_cc::Now();
    s.ErrorMessage.clear();
    BroadcastLocked(*record);
    RemoveActiveTaskLocked(id, s.Fingerprint);
  }
}

// ---- Stop ----

void MatchTaskQueue::Stop() {
  std::map<uint64_t, std::shared_ptr<MatchTaskEvents>> subscribers;
  std::function<void()> unsubscribe;
  std::thread dispatcher;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    // Emptied before the contexts are cancelled, so the end of a run cut short here is not sent to
    // subscribers; their streams simply close.
    subscribers.swap(subscribers_);
    unsubscribe = std::move(unsubscribeDelete_);
    dispatcher = std::move(dispatcher_);
  }
  if (unsubscribe) unsubscribe();
  // Comes before the pool is released, to give the current run a chance to end within the 2 s
  // allowed.
  taskCtxs_.CancelAll();
  if (dispatcher.joinable()) dispatcher.join();  // the loop sees stopped_ by its next tick
  // Nobody takes the worker's result any more; let it end instead of waiting.
  pool_->GetNotificationChan().Close();
  if (auto released = pool_->Pool->ReleaseTimeout(queue_cc::kPoolReleaseTimeout);
      !released && !released.error().Is(runtime::taskpool::kErrPoolClosed)) {
    logging::eventlog::Warn(logger_, "媒体匹配任务池释放失败", {"错误: " + released.error().message()});
  }
  for (auto& [id, events] : subscribers) events->Close();
}

}  // namespace media::matchtask
