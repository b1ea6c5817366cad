#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/logger.h"
#include "media/command/manual_scrape_target.h"
#include "media/domain/match_task.h"
#include "media/matchtask/payload.h"
#include "media/matchtask/task_operator.h"
#include "media/store/store.h"
#include "runtime/statectx/state_context_manager.h"
#include "runtime/taskflow/queue_task_source.h"
#include "runtime/taskpool/task_pool.h"
#include "util/bounded_queue.h"

namespace media::matchtask {

inline constexpr util::ErrorId kErrMatchTaskQueueStopped{"match task queue stopped"};

using MatchTaskEvents = util::BoundedQueue<domain::MediaMatchTaskStatusEvent>;

// A live subscription to the status events of a user's match tasks. The
// queue closes Events when it stops, or when the subscriber fell so far
// behind that its buffer overflowed; a new subscription then replays the
// active tasks.
struct MatchTaskSubscription {
  std::shared_ptr<MatchTaskEvents> Events;
  std::function<void()> Unsubscribe;
};

// One user's queue of rescrapes and manual matches: tasks run one at a time
// in submission order on a worker of their own, an identical active task
// absorbs a new submission, every status change goes to all subscribers,
// and deleting a task's catalogue item cancels the task. Its threads start
// with a submission and end once the queue has been idle for the idle time.
class MatchTaskQueue : public std::enable_shared_from_this<MatchTaskQueue> {
 public:
  // Use NewMatchTaskQueue, which also listens to the user's item deletions.
  MatchTaskQueue(std::string user_id, std::shared_ptr<MatchTaskOperator> op, std::shared_ptr<store::Store> store,
                 logging::Entry logger, std::chrono::milliseconds idle_time);
  ~MatchTaskQueue();
  MatchTaskQueue(const MatchTaskQueue&) = delete;
  MatchTaskQueue& operator=(const MatchTaskQueue&) = delete;

  // ---- Submissions: checked, then queued; the item lookup's error as is ----
  // A folder item rescrapes its direct videos.
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueRescrapeMedia(uint64_t media_id);
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeMovie(uint64_t media_id,
                                                                            const std::string& movie_tmdb_id);
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeTVSeason(
      const std::string& series_tmdb_id, int season_number,
      const std::vector<command::ManualScrapeTVBinding>& bindings);
  // Queues a checked payload as task "match-N", or answers with the active
  // task of the same fingerprint (status "queued" even while it runs).
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueTask(std::shared_ptr<const MatchTaskPayload> payload);

  // The events of every active task in submission order come first. After
  // Stop the events queue is closed at once.
  MatchTaskSubscription SubscribeMatchTaskStatus();
  std::vector<domain::MediaMatchTaskStatusEvent> ListActiveMatchTasks() const;

  // Final: refuses submissions, cancels running work, waits up to 2 s for the
  // worker and closes every subscription. Tasks still queued never run.
  void Stop();

 private:
  friend std::shared_ptr<MatchTaskQueue> NewMatchTaskQueue(std::string, std::shared_ptr<MatchTaskOperator>,
                                                           std::shared_ptr<store::Store>, logging::Entry,
                                                           std::chrono::milliseconds);

  struct TaskRecord {
    std::shared_ptr<const MatchTaskPayload> payload;
    domain::MediaMatchTaskSnapshot snapshot;
  };

  // With mu_ held: starts the dispatch loop unless it runs.
  void StartDispatchLocked();
  // Hands queued tasks to the pool until nothing has been active for the
  // idle time, or the queue stops.
  void HandleTaskLoop();
  void SubmitPendingTasks();
  void ExecuteTask(const std::string& id);
  std::shared_ptr<TaskRecord> MarkTaskRunning(const std::string& id);
  void FinishTask(const std::string& id, const util::Status& outcome);
  void RemoveActiveTaskLocked(const std::string& id, const std::string& fingerprint);
  void RefillPendingTasks(runtime::taskflow::QueueTaskSource& source);
  bool IsTaskPending(const std::string& id);
  void BroadcastLocked(const TaskRecord& record);
  void UnsubscribeMatchTaskStatus(uint64_t subscriber_id);
  void SubscribeMediaDeleteEvents();
  void CancelTasksBySourceMediaIDs(const std::vector<uint64_t>& ids);
  util::Result<domain::MediaItem> LoadSourceItem(uint64_t media_id) const;

  const std::string userID_;
  const std::shared_ptr<MatchTaskOperator> operator_;
  const std::shared_ptr<store::Store> store_;
  const logging::Entry logger_;
  const std::chrono::milliseconds idleTime_;
  runtime::statectx::StateContextManager taskCtxs_;
  std::unique_ptr<runtime::taskflow::QueueTaskSource> source_;
  std::unique_ptr<runtime::taskpool::TaskPool> pool_;

  mutable std::mutex mu_;
  uint64_t taskSeq_ = 0;
  uint64_t subscriberSeq_ = 0;
  std::map<std::string, std::shared_ptr<TaskRecord>> tasksByID_;
  std::vector<std::string> activeTaskIDs_;
  std::map<std::string, std::string> fingerprintToTask_;
  std::map<uint64_t, std::shared_ptr<MatchTaskEvents>> subscribers_;
  std::function<void()> unsubscribeDelete_ = [] {};
  bool stopped_ = false;
  bool dispatching_ = false;
  std::thread dispatcher_;  // the dispatch loop's thread; joinable after it ended, until replaced
};

inline constexpr std::chrono::milliseconds kMatchTaskIdleTime = std::chrono::minutes(1);

// The queue with its listener for the user's item deletions; its worker
// starts with the first accepted task and ends after `idle_time` without one.
std::shared_ptr<MatchTaskQueue> NewMatchTaskQueue(std::string user_id, std::shared_ptr<MatchTaskOperator> op,
                                                  std::shared_ptr<store::Store> store, logging::Entry logger,
                                                  std::chrono::milliseconds idle_time = kMatchTaskIdleTime);

}  // namespace media::matchtask
