/*
 * Gives the API router a callback that looks up a user's manager by id when called and passes on
 * its error; the capture keeps the service manager alive.
 */
#include "media/router.h"

#include "media/api/router.h"
#include "media/user_media_manager.h"

namespace media {

void SetupRouter(const http::RouterGroup& group, std::shared_ptr<runtime::servicemanager::ServiceManager> sm) {
  api::SetupRouter(group, [sm](const std::string& user_id) -> util::Result<std::shared_ptr<const api::Manager>> {
    auto m = GetUserMediaManager(*sm, user_id);
    if (!m) return util::Fail(m.error());
    return std::shared_ptr<const api::Manager>(std::move(*m));
  });
}

}  // namespace media
