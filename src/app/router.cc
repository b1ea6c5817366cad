#include "app/router.h"

#include "app/logapi/router.h"
#include "http/middleware/operator.h"
#include "mcpserver/manager.h"
#include "media/router.h"
#include "settings/api/router.h"
#include "settings/command/library_refresh.h"

namespace app {

void SetupRouter(http::Engine& engine, const std::shared_ptr<db::Pool>& db,
                 const std::shared_ptr<runtime::servicemanager::ServiceManager>& service_manager,
                 const util::Config& config) {
  http::RouterGroup root = engine.Root();
  logapi::SetupRouter(root.Group("/log"), config.OperatorUsers);
  // The library subsystem replaces this trigger once it is wired in.
  settings::api::SetupRouter(root.Group("/settings"), db,
                             std::make_shared<settings::command::NoLibraryLanguageRefresh>());
  media::SetupRouter(root.Group("/media"), service_manager);
  mcpserver::NewMcpServerManager(service_manager)->Register(root.Group("/mcp"));

  util::Json about = util::Json::object();
  about["message"] = "zeq-movie backend is running";
  about["name"] = config.AppName;
  about["version"] = config.Version;
  root.GET("/", [about](http::Context& c) { c.JSON(200, about); });

  root.Group("/service", {http::middleware::OperatorOnly(config.OperatorUsers)})
      .GET("/debug", [service_manager](http::Context& c) {
        util::Json out = util::Json::object();
        auto keys = service_manager->GetAllServiceKeys();
        out["keys"] = keys ? util::Json(*keys) : util::Json(nullptr);
        out["stats"] = service_manager->GetStats();
        c.JSON(200, out);
      });
}

}  // namespace app
