#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "db/pool.h"
#include "logging/logger.h"
#include "medialib/api/manager.h"
#include "medialib/app/command_service.h"
#include "medialib/app/query_service.h"
#include "medialib/runtime/runner_manager.h"
#include "medialib/store/store.h"
#include "runtime/servicemanager/service.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/error.h"

namespace medialib {

// The per-user "medialib" service: the user's library store, runners,
// command and query services, built over the same user's "media" service.
// Its creation brings the libraries back to a consistent state and clears
// the catalogue of rows outside every library.
class UserMediaLibraryManager : public ::runtime::servicemanager::BaseService, public api::Manager {
 public:
  ~UserMediaLibraryManager() override;

  // Resets libraries left Running to Idle, loads one runner per library
  // (none started), follows the user's catalogue changes and starts the
  // clean-up on a thread of its own. On a failure nothing it started stays.
  util::Status OnCreate() override;
  util::Status OnDestroy() override;

  const logging::Entry& Logger() const override { return logger_; }
  std::shared_ptr<app::CommandService> OperatorService() const override { return Operator; }
  std::shared_ptr<app::QueryService> QuerierService() const override { return Querier; }
  void RefreshStatusPayload(event::MediaLibraryStatusChangePayload& payload) const override;

  const std::string UserID;
  const std::shared_ptr<app::QueryService> Querier;
  const std::shared_ptr<app::CommandService> Operator;

 private:
  friend util::Result<std::shared_ptr<UserMediaLibraryManager>> NewUserMediaLibraryManager(
      const ::runtime::servicemanager::BaseServiceConfig& config, std::shared_ptr<db::Pool> db);
  UserMediaLibraryManager(const ::runtime::servicemanager::BaseServiceConfig& config, std::string user_id,
                          std::shared_ptr<store::Store> store, std::shared_ptr<runner::RunnerManager> runners,
                          std::shared_ptr<app::QueryService> querier, std::shared_ptr<app::CommandService> op,
                          logging::Entry logger);
  // Ends the item-change subscription and drops every runner.
  void Release();

  std::shared_ptr<runner::RunnerManager> runnerManager_;
  std::shared_ptr<store::Store> store_;
  logging::Entry logger_;
  std::mutex unsubscribeMu_;
  std::function<void()> unsubscribeMediaItemChange_ = [] {};
};

util::Result<std::shared_ptr<UserMediaLibraryManager>> NewUserMediaLibraryManager(
    const ::runtime::servicemanager::BaseServiceConfig& config, std::shared_ptr<db::Pool> db);

// The factory registered under "medialib".
::runtime::servicemanager::ServiceFactory UserMediaLibraryManagerFactory(std::shared_ptr<db::Pool> db);

// The user's library service, created on first use (with the user's
// "media" service before it); errors of the service manager come back
// unchanged, a service of another type is "service type mismatch".
util::Result<std::shared_ptr<UserMediaLibraryManager>> GetUserMediaLibraryManager(
    ::runtime::servicemanager::ServiceManager& sm, const std::string& user_id);

}  // namespace medialib
