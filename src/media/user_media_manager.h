#pragma once

#include <memory>
#include <string>

#include "db/pool.h"
#include "logging/logger.h"
#include "media/command/operator.h"
#include "media/store/store.h"
#include "runtime/servicemanager/service.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/error.h"

namespace media {

// The per-user "media" service: the user's catalogue store, its writer and
// the user's "media" logger, built once per user and kept until the process
// ends. Everything outside the catalogue reaches a user's catalogue through
// it. Its fields are set by the constructor and never change.
class UserMediaManager : public runtime::servicemanager::BaseService {
 public:
  UserMediaManager(const runtime::servicemanager::BaseServiceConfig& config, std::shared_ptr<db::Pool> db);

  std::shared_ptr<command::MediaOperator> OperatorService() const { return operator_; }
  // The one store instance the operator writes through.
  std::shared_ptr<store::Store> Store() const { return store_; }
  const logging::Entry& Logger() const { return logger_; }
  // The user id of the service key, as it stands.
  std::string UserIDValue() const { return GetKey().UserID; }

 private:
  // The user's catalogue reader (Querier) joins here, before the operator.
  std::shared_ptr<command::MediaOperator> operator_;
  // The user's match-task queue joins here; OnDestroy then stops it.
  std::shared_ptr<store::Store> store_;
  logging::Entry logger_;
};

std::shared_ptr<UserMediaManager> NewUserMediaManager(const runtime::servicemanager::BaseServiceConfig& config,
                                                      std::shared_ptr<db::Pool> db);

// The factory registered under "media"; it never fails.
runtime::servicemanager::ServiceFactory UserMediaManagerFactory(std::shared_ptr<db::Pool> db);

inline constexpr util::ErrorId kErrServiceTypeMismatch{"service type mismatch"};

// The user's manager, created on first use; errors of the service manager
// come back unchanged.
util::Result<std::shared_ptr<UserMediaManager>> GetUserMediaManager(runtime::servicemanager::ServiceManager& sm,
                                                                    const std::string& user_id);

}  // namespace media
