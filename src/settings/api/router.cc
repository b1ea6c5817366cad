/*
 * Builds the read and the command service over one shared store and registers their handler on the
 * group.
 */
#include "settings/api/router.h"

#include "settings/api/handler.h"

namespace settings::api {

void SetupRouter(const http::RouterGroup& group, std::shared_ptr<db::Pool> db,
                 std::shared_ptr<command::LibraryLanguageRefreshTrigger> trigger) {
  auto store = std::make_shared<store::Store>(std::move(db));
  auto handler = std::make_shared<Handler>(std::make_shared<query::Service>(store),
                                           std::make_shared<command::Service>(store, std::move(trigger)));
  // Each route's closure holds the handler, which keeps the services and the store alive after
  // this function returns.
  group.GET("", [handler](http::Context& c) { handler->GetSettings(c); });
  group.PATCH("", [handler](http::Context& c) { handler->UpdateSettings(c); });
}

}  // namespace settings::api
