#pragma once

#include <memory>
#include <string>

#include "db/pool.h"
#include "logging/logger.h"
#include "media/api/manager.h"
#include "media/command/operator.h"
#include "media/domain/library_lookup.h"
#include "media/domain/match_task.h"
#include "media/domain/other_disks.h"
#include "media/matchtask/queue.h"
#include "media/query/querier.h"
#include "media/store/store.h"
#include "runtime/servicemanager/service.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/error.h"

namespace media {

// The per-user "media" service: the user's catalogue store, its reader and
// writer and the user's "media" logger, built once per user and kept until
// the process ends. Everything outside the catalogue reaches a user's
// catalogue through it. Its fields are set by the constructor and never
// change. The catalogue routes reach it as their Manager.
class UserMediaManager : public runtime::servicemanager::BaseService, public api::Manager {
 public:
  // Without a library lookup, lists limited to a library fail; without
  // `disks`, permanent deletes compare each file with its row alone.
  UserMediaManager(const runtime::servicemanager::BaseServiceConfig& config, std::shared_ptr<db::Pool> db,
                   std::shared_ptr<domain::LibraryPathLookup> libraries = nullptr,
                   std::shared_ptr<domain::OtherDisks> disks = nullptr);

  std::shared_ptr<query::MediaQuerier> QuerierService() const override { return querier_; }
  std::shared_ptr<command::MediaOperator> OperatorService() const override { return operator_; }
  // The one store instance the operator writes and the querier reads through.
  std::shared_ptr<store::Store> Store() const override { return store_; }
  const logging::Entry& Logger() const override { return logger_; }
  // The user id of the service key, as it stands.
  std::string UserIDValue() const override { return GetKey().UserID; }

  // ---- The user's match tasks, passed to the queue unchanged ----
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueRescrapeMedia(uint64_t media_id) const override {
    return matchTaskQueue_->EnqueueRescrapeMedia(media_id);
  }
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeMovie(
      uint64_t media_id, const std::string& movie_tmdb_id) const override {
    return matchTaskQueue_->EnqueueManualScrapeMovie(media_id, movie_tmdb_id);
  }
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeTVSeason(
      const std::string& series_tmdb_id, int season_number,
      const std::vector<command::ManualScrapeTVBinding>& bindings) const override {
    return matchTaskQueue_->EnqueueManualScrapeTVSeason(series_tmdb_id, season_number, bindings);
  }
  matchtask::MatchTaskSubscription SubscribeMatchTaskStatus() const override {
    return matchTaskQueue_->SubscribeMatchTaskStatus();
  }

  // Stops the match-task queue.
  util::Status OnDestroy() override;

 private:
  std::shared_ptr<query::MediaQuerier> querier_;
  std::shared_ptr<command::MediaOperator> operator_;
  std::shared_ptr<matchtask::MatchTaskQueue> matchTaskQueue_;
  std::shared_ptr<store::Store> store_;
  logging::Entry logger_;
};

std::shared_ptr<UserMediaManager> NewUserMediaManager(const runtime::servicemanager::BaseServiceConfig& config,
                                                      std::shared_ptr<db::Pool> db,
                                                      std::shared_ptr<domain::LibraryPathLookup> libraries = nullptr,
                                                      std::shared_ptr<domain::OtherDisks> disks = nullptr);

// The factory registered under "media"; it never fails. The library side's
// lookup of library folders and of other disks is wired in here.
runtime::servicemanager::ServiceFactory UserMediaManagerFactory(
    std::shared_ptr<db::Pool> db, std::shared_ptr<domain::LibraryPathLookup> libraries = nullptr,
    std::shared_ptr<domain::OtherDisks> disks = nullptr);

inline constexpr util::ErrorId kErrServiceTypeMismatch{"service type mismatch"};

// The user's manager, created on first use; errors of the service manager
// come back unchanged.
util::Result<std::shared_ptr<UserMediaManager>> GetUserMediaManager(runtime::servicemanager::ServiceManager& sm,
                                                                    const std::string& user_id);

}  // namespace media
