#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "media/command/manual_scrape_target.h"
#include "media/command/operator.h"
#include "media/domain/match_task.h"
#include "media/matchtask/queue.h"
#include "media/query/querier.h"
#include "media/store/store.h"
#include "util/error.h"

namespace media::api {

// What the /media handlers reach of one user's catalogue services: the
// reader, the writer, the store, the match-task queue and the user's log.
class Manager {
 public:
  virtual ~Manager() = default;

  virtual util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeMovie(
      uint64_t media_id, const std::string& movie_tmdb_id) const = 0;
  virtual util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeTVSeason(
      const std::string& series_tmdb_id, int season_number,
      const std::vector<command::ManualScrapeTVBinding>& bindings) const = 0;
  virtual util::Result<domain::MediaMatchTaskSubmitResult> EnqueueRescrapeMedia(uint64_t media_id) const = 0;
  virtual const logging::Entry& Logger() const = 0;
  virtual std::shared_ptr<command::MediaOperator> OperatorService() const = 0;
  virtual std::shared_ptr<query::MediaQuerier> QuerierService() const = 0;
  virtual std::shared_ptr<store::Store> Store() const = 0;
  virtual matchtask::MatchTaskSubscription SubscribeMatchTaskStatus() const = 0;
  virtual std::string UserIDValue() const = 0;
};

// The user's manager for a user id, or why there is none.
using ManagerResolver = std::function<util::Result<std::shared_ptr<const Manager>>(const std::string& user_id)>;

}  // namespace media::api
