/*
 * Runs the media library service of one user, from its wiring to its end. The factory builds the
 * store, runners, query and command services around the user's media operator; OnCreate then loads
 * the runners, resumes marked refreshes, subscribes to media changes and starts a cleanup in the
 * background. Changes only mark video counts as dirty, and the count is brought up to date when an
 * idle status is about to be reported. Release undoes the subscription and the runners, and is
 * shared by failure, destruction and OnDestroy.
 */
#include "medialib/user_media_library_manager.h"

#include <fmt/format.h>

#include <thread>

#include "logging/eventlog.h"
#include "media/event/subscriber.h"
#include "media/store/store.h"
#include "media/user_media_manager.h"
#include "medialib/domain/logger.h"
#include "medialib/domain/service_key.h"
#include "medialib/operator_catalogue.h"
#include "runtime/teventbus/event_bus.h"

namespace medialib {

UserMediaLibraryManager::UserMediaLibraryManager(const ::runtime::servicemanager::BaseServiceConfig& config,
                                                 std::string user_id, std::shared_ptr<store::Store> store,
                                                 std::shared_ptr<runner::RunnerManager> runners,
                                                 std::shared_ptr<app::QueryService> querier,
                                                 std::shared_ptr<app::CommandService> op, logging::Entry logger)
    : BaseService(config),
      UserID(std::move(user_id)),
      Querier(std::move(querier)),
      Operator(std::move(op)),
      runnerManager_(std::move(runners)),
      store_(std::move(store)),
      logger_(std::move(logger)) {}

// Covers a manager dropped without OnDestroy; after OnDestroy it is a harmless second call.
UserMediaLibraryManager::~UserMediaLibraryManager() { Release(); }

util::Result<std::shared_ptr<UserMediaLibraryManager>> NewUserMediaLibraryManager(
    const ::runtime::servicemanager::BaseServiceConfig& config, std::shared_ptr<db::Pool> db) {
  if (config.ServiceManager == nullptr) return util::Fail("service manager is required");
  // The media service of the same user has to be available first, since both the runners and the
  // commands work through its operator.
  auto media = media::GetUserMediaManager(*config.ServiceManager, config.Key.UserID);
  if (!media) return util::FailWrap("get user media manager failed", media.error());
  if (!*media || !(*media)->OperatorService()) return util::Fail("media operator is required");
  std::shared_ptr<media::command::MediaOperator> op = (*media)->OperatorService();
  const std::string& user_id = config.Key.UserID;

  auto store = std::make_shared<store::Store>(db);
  logging::Entry logger = domain::GetLogger(user_id);
  // The query and command services below get this same runner manager and store, so that they act
  // on the runners which OnCreate loads.
  auto runners = std::make_shared<runner::RunnerManager>(store, std::make_shared<OperatorCatalogue>(op, db));
  auto media_store = std::make_shared<media::store::Store>(db);
  auto querier = app::NewQueryService(user_id, store, media_store, runners);
  auto command = std::make_shared<app::CommandService>(user_id, op, runners, store, logger);
  return std::shared_ptr<UserMediaLibraryManager>(
      new UserMediaLibraryManager(config, user_id, store, runners, querier, command, logger));
}

util::Status UserMediaLibraryManager::OnCreate() {
  // Must come before the libraries are read: a status of Running left by an earlier process would
  // otherwise be loaded into the runners although no pass is going on.
  if (auto reset = store_->ResetRunningStatusToIdleByUserID(UserID); !reset) {
    return util::FailWrap("reset library status failed", reset.error());
  }
  auto libraries = store_->GetLibrariesByUserID(UserID);
  if (!libraries) return util::Fail(libraries.error());
  try {
    runnerManager_->LoadRunners(*libraries);
    // Comes after the runners are loaded. A failure is only logged, as the libraries work without
    // the resumption and the marks stay in the database for the next start.
    if (auto resumed = runnerManager_->ResumeUnfinishedLanguageRefreshes(UserID); !resumed) {
      logging::eventlog::Warn(logger_, "恢复语言刷新任务失败", {"错误: " + resumed.error().message()});
    }
    // The subscriber holds the runners weakly, so a subscription can't keep them alive; once they
    // are gone, a late event finds no manager and does nothing.
    std::weak_ptr<runner::RunnerManager> runners = runnerManager_;
    auto unsubscribe = media::event::NewMediaItemEventSubscriber(UserID).SubscribeMediaItemChange(
        [runners](media::event::MediaItemChangePayloadPtr change) {
          if (auto manager = runners.lock(); manager && change) manager->MarkVideoCountDirtyForChange(*change);
        },
        {::runtime::teventbus::Async(false)});
    {
      std::lock_guard lock(unsubscribeMu_);
      unsubscribeMediaItemChange_ = std::move(unsubscribe);
    }
    // OnCreate doesn't wait for the cleanup, and its failure doesn't fail the service. The thread
    // holds its own copies of the command pointer and the logger, not `this`, so the manager may
    // be destroyed while it still runs.
    std::thread([command = Operator, logger = logger_] {
      if (auto cleaned = command->CleanMediaOutsideLibraries(); !cleaned) {
        logging::eventlog::Warn(logger, "清理媒体库外媒体失败", {"错误: " + cleaned.error().message()});
      }
    }).detach();
  } catch (const std::exception& e) {
    // The service is dropped: its runners must not outlive it.
    Release();
    return util::Fail(std::string("load library runners failed: ") + e.what());
  }
  return util::Ok();
}

util::Status UserMediaLibraryManager::OnDestroy() {
  Release();
  return util::Ok();
}

void UserMediaLibraryManager::Release() {
  std::function<void()> unsubscribe;
  {
    std::lock_guard lock(unsubscribeMu_);
    // Swapping in an empty function makes a second Release skip the unsubscription. The old one is
    // called after the lock is given up, so it never runs with the mutex held.
    unsubscribe = std::exchange(unsubscribeMediaItemChange_, [] {});
  }
  if (unsubscribe) unsubscribe();
  runnerManager_->Clear();
}

// Other statuses pass unchanged, which spares them the count. On failure the payload keeps the
// status and library it came with.
void UserMediaLibraryManager::RefreshStatusPayload(event::MediaLibraryStatusChangePayload& payload) const {
  if (payload.Status != domain::kMediaLibraryStatusIdle) return;
  auto library = runnerManager_->RefreshVideoCountIfDirty(payload.LibraryID);
  if (!library) {
    logging::eventlog::Warn(logger_, "刷新媒体库视频数量失败",
                            {fmt::format("媒体库ID: {}", payload.LibraryID), "错误: " + library.error().message()});
    return;
  }
  // Taken from the same record as Library, so the two agree even if the library has left Idle
  // since the payload was made.
  payload.Status = library->Status;
  payload.Library = std::move(*library);
}

::runtime::servicemanager::ServiceFactory UserMediaLibraryManagerFactory(std::shared_ptr<db::Pool> db) {
  // The pool is captured by value, so it lives at least as long as the factory.
  return [db](const ::runtime::servicemanager::BaseServiceConfig& config)
             -> util::Result<std::shared_ptr<::runtime::servicemanager::Service>> {
    auto manager = NewUserMediaLibraryManager(config, db);
    if (!manager) return util::Fail(manager.error());
    return std::shared_ptr<::runtime::servicemanager::Service>(std::move(*manager));
  };
}

util::Result<std::shared_ptr<UserMediaLibraryManager>> GetUserMediaLibraryManager(
    ::runtime::servicemanager::ServiceManager& sm, const std::string& user_id) {
  auto service = sm.GetService(domain::GetServiceKey(user_id));
  if (!service) return util::Fail(service.error());
  // The service manager returns the base type. A service of another type, or a null one, makes the
  // cast null and is reported as a type mismatch.
  auto manager = std::dynamic_pointer_cast<UserMediaLibraryManager>(*service);
  if (!manager) return util::Fail(media::kErrServiceTypeMismatch);
  return manager;
}

}  // namespace medialib
