/*
 * Assembles one user's media service from the shared database pool and finds it again through the
 * service manager. The factory keeps the shared dependencies and builds a manager for each service
 * config it is called with.
 */
#include "media/user_media_manager.h"

#include "media/domain/logger.h"
#include "media/domain/service_key.h"
#include "media/matchtask/operator_tasks.h"
#include "settings/store/store.h"

namespace media {

// The order of the steps matters: the operator and the querier need the store, and the queue needs
// the operator, the store and the logger. The work is done in the body because an initializer list
// would follow declaration order, in which store_ comes after its users.
UserMediaManager::UserMediaManager(const runtime::servicemanager::BaseServiceConfig& config,
                                   std::shared_ptr<db::Pool> db, std::shared_ptr<domain::LibraryPathLookup> libraries,
                                   std::shared_ptr<domain::OtherDisks> disks)
    : BaseService(config) {
  const std::string& user_id = config.Key.UserID;
  store_ = std::make_shared<store::Store>(db);
  auto settings_store = std::make_shared<settings::store::Store>(db);
  operator_ = command::NewMediaOperatorWithSettingsStore(user_id, store_, settings_store);
  // Set before the operator is handed to the match-task queue below.
  operator_->Disks = std::move(disks);
  logger_ = domain::GetLogger(user_id);
  querier_ = query::NewMediaQuerierWithSettingsAndLibraryStore(user_id, store_, settings_store, std::move(libraries));
  matchTaskQueue_ = matchtask::NewMatchTaskQueue(user_id, matchtask::NewOperatorMatchTasks(operator_), store_, logger_);
}

util::Status UserMediaManager::OnDestroy() {
  matchTaskQueue_->Stop();
  return util::Ok();
}

std::shared_ptr<UserMediaManager> NewUserMediaManager(const runtime::servicemanager::BaseServiceConfig& config,
                                                      std::shared_ptr<db::Pool> db,
                                                      std::shared_ptr<domain::LibraryPathLookup> libraries,
                                                      std::shared_ptr<domain::OtherDisks> disks) {
  return std::make_shared<UserMediaManager>(config, std::move(db), std::move(libraries), std::move(disks));
}

runtime::servicemanager::ServiceFactory UserMediaManagerFactory(std::shared_ptr<db::Pool> db,
                                                                std::shared_ptr<domain::LibraryPathLookup> libraries,
                                                                std::shared_ptr<domain::OtherDisks> disks) {
  // The captures are copied, not moved, into each manager, since the factory can be called again
  // for another user.
  return [db, libraries, disks](const runtime::servicemanager::BaseServiceConfig& config)
             -> util::Result<std::shared_ptr<runtime::servicemanager::Service>> {
    return NewUserMediaManager(config, db, libraries, disks);
  };
}

util::Result<std::shared_ptr<UserMediaManager>> GetUserMediaManager(runtime::servicemanager::ServiceManager& sm,
                                                                    const std::string& user_id) {
  auto service = sm.GetService(domain::GetServiceKey(user_id));
  if (!service) return util::Fail(service.error());
  // The service manager hands out the base type, so the cast checks that the service under this
  // key really is a media manager.
  auto manager = std::dynamic_pointer_cast<UserMediaManager>(*service);
  if (!manager) return util::Fail(kErrServiceTypeMismatch);
  return manager;
}

}  // namespace media
