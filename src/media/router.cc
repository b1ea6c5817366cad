#include "media/router.h"

#include "media/api/router.h"
#include "media/user_media_manager.h"

namespace media {
namespace {

// The user's manager as the handlers see it.
class ManagerView : public api::Manager {
 public:
  explicit ManagerView(std::shared_ptr<UserMediaManager> m) : m_(std::move(m)) {}

  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeMovie(
      uint64_t media_id, const std::string& movie_tmdb_id) const override {
    return m_->EnqueueManualScrapeMovie(media_id, movie_tmdb_id);
  }
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueManualScrapeTVSeason(
      const std::string& series_tmdb_id, int season_number,
      const std::vector<command::ManualScrapeTVBinding>& bindings) const override {
    return m_->EnqueueManualScrapeTVSeason(series_tmdb_id, season_number, bindings);
  }
  util::Result<domain::MediaMatchTaskSubmitResult> EnqueueRescrapeMedia(uint64_t media_id) const override {
    return m_->EnqueueRescrapeMedia(media_id);
  }
  const logging::Entry& Logger() const override { return m_->Logger(); }
  std::shared_ptr<command::MediaOperator> OperatorService() const override { return m_->OperatorService(); }
  std::shared_ptr<query::MediaQuerier> QuerierService() const override { return m_->QuerierService(); }
  std::shared_ptr<store::Store> Store() const override { return m_->Store(); }
  matchtask::MatchTaskSubscription SubscribeMatchTaskStatus() const override { return m_->SubscribeMatchTaskStatus(); }
  std::string UserIDValue() const override { return m_->UserIDValue(); }

 private:
  std::shared_ptr<UserMediaManager> m_;
};

}  // namespace

void SetupRouter(const http::RouterGroup& group, std::shared_ptr<runtime::servicemanager::ServiceManager> sm) {
  api::SetupRouter(group, [sm](const std::string& user_id) -> util::Result<std::shared_ptr<const api::Manager>> {
    auto m = GetUserMediaManager(*sm, user_id);
    if (!m) return util::Fail(m.error());
    return std::make_shared<const ManagerView>(std::move(*m));
  });
}

}  // namespace media
