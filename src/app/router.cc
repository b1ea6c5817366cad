/*
 * Puts the application's HTTP interface together: each subsystem mounts its routes on a subgroup
 * of the root, and this code hands it the pool, service manager or settings it needs.
 * InitializeAllServices calls it after the migration and the middlewares, and publishes the engine
 * afterwards. The handlers written here capture shared pointers or values and none of the
 * reference parameters, so they can outlive the call.
 */
#include "app/router.h"

#include "app/logapi/router.h"
#include "http/middleware/operator.h"
#include "mcpserver/manager.h"
#include "media/router.h"
#include "medialib/api/router.h"
#include "medialib/language_refresh_trigger.h"
#include "medialib/user_media_library_manager.h"
#include "settings/api/router.h"

namespace app {
namespace {
namespace router_cc {

// The longest idle time of an MCP session that
// ZEQ_MOVIE_MCP_SESSION_IDLE_SECONDS may ask.
constexpr std::chrono::seconds kMaxMcpSessionIdle = std::chrono::hours(24);

}  // namespace router_cc
}  // namespace

void SetupRouter(http::Engine& engine, const std::shared_ptr<db::Pool>& db,
                 const std::shared_ptr<runtime::servicemanager::ServiceManager>& service_manager,
                 const util::Config& config) {
  http::RouterGroup root = engine.Root();
  logapi::SetupRouter(root.Group("/log"), config.OperatorUsers);
  settings::api::SetupRouter(root.Group("/settings"), db,
                             std::make_shared<medialib::ServiceManagerLibraryLanguageRefreshTrigger>(service_manager));
  media::SetupRouter(root.Group("/media"), service_manager);
  medialib::api::SetupRouter(
      root.Group("/medialib"),
      [service_manager](const std::string& uid) -> util::Result<std::shared_ptr<medialib::api::Manager>> {
        // The lookup gives a pointer to the concrete manager, while the API works on its own
        // Manager interface, so the result is unwrapped and converted here and an error is passed
        // on.
        auto manager = medialib::GetUserMediaLibraryManager(*service_manager, uid);
        if (!manager) return util::Fail(manager.error());
        return std::shared_ptr<medialib::api::Manager>(std::move(*manager));
      },
      config.DebugRoutes);
  mcpserver::TransportOptions mcp{.allowed_origins = config.CORSAllowedOrigins};
  // Without a number from the setting, session_idle keeps the default of TransportOptions. The
  // bounds passed are 1 second and 24 hours, which is 86400 seconds.
  if (auto idle =
          util::WholeNumberFromEnv("ZEQ_MOVIE_MCP_SESSION_IDLE_SECONDS", 1, router_cc::kMaxMcpSessionIdle.count())) {
    mcp.session_idle = std::chrono::seconds(*idle);
  }
  mcpserver::NewMcpServerManager(service_manager)->Register(root.Group("/mcp"), std::move(mcp));

  util::Json about = util::Json::object();
  about["message"] = "zeq-movie backend is running";
  about["name"] = config.AppName;
  about["version"] = config.Version;
  // The answer is built once and captured by value, so it keeps the name and version the
  // configuration had at this point.
  root.GET("/", [about](http::Context& c) { c.JSON(200, about); });

  root.Group("/service", {http::middleware::OperatorOnly(config.OperatorUsers)})
      .GET("/debug", [service_manager](http::Context& c) {
        util::Json out = util::Json::object();
        auto keys = service_manager->GetAllServiceKeys();
        // A failure to list the keys shows as null, so the statistics are still returned with
        // status 200.
        out["keys"] = keys ? util::Json(*keys) : util::Json(nullptr);
        out["stats"] = service_manager->GetStats();
        c.JSON(200, out);
      });
}

}  // namespace app
