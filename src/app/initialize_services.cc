/*
 * Takes the application from answering only /healthz to serving all its routes.
 * InitializeAllServices sets up the metadata and probe providers, migrates the database, builds
 * the service manager and then mounts middlewares and routes. It needs the pool that
 * InitializeHealthCheck stores in db_, so that call must have succeeded first. A failure in the
 * steps up to the migration returns before any new route is published.
 */
#include <thread>

#include "app/app.h"
#include "app/migrate.h"
#include "app/router.h"
#include "db/row_table.h"
#include "http/address.h"
#include "http/middleware/cors.h"
#include "http/middleware/host_check.h"
#include "http/middleware/identity.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "media/user_media_manager.h"
#include "medialib/app/library_path_lookup.h"
#include "medialib/language_refresh_trigger.h"
#include "medialib/user_media_library_manager.h"
#include "mediameta/provider.h"
#include "mediaprobe/provider.h"

namespace app {
namespace {
namespace initialize_services_cc {

std::shared_ptr<runtime::servicemanager::ServiceManager> InitServiceManager(const std::shared_ptr<db::Pool>& db) {
  auto sm = std::make_shared<runtime::servicemanager::ServiceManager>();
  auto libraries =
      std::make_shared<medialib::app::StoreLibraryPathLookup>(std::make_shared<medialib::store::Store>(db));
  // One lookup object fills two parameters of the media factory, so both work on the same store
  // and pool.
  sm->RegisterFactory("media", media::UserMediaManagerFactory(db, libraries, libraries));
  sm->RegisterFactory("medialib", medialib::UserMediaLibraryManagerFactory(db));
  return sm;
}

}  // namespace initialize_services_cc
}  // namespace

util::Status App::SetupInstance() {
  if (auto meta = mediameta::Init(util::GetConfig()); !meta) {
    return util::FailWrap("setup instance failed", util::Error::Wrap("init media meta failed", meta.error()));
  }
  if (auto probe = mediaprobe::Init(); !probe) {
    return util::FailWrap("setup instance failed", util::Error::Wrap("init media probe failed", probe.error()));
  }
  return util::Ok();
}

std::vector<std::string> App::AllowedHostNames() const {
  std::vector<std::string> names = config_->GatewayHosts;
  // Every address passes the Host check; a bind address such as 0.0.0.0 is
  // no name a request gives.
  if (!http::ParseAddress(config_->Host)) names.push_back(config_->Host);
  return names;
}

void App::SetupFullMiddlewares() {
  router_.Use(http::middleware::HostCheck(AllowedHostNames()));
  // /mcp applies the same origin rule in its transport, whose answers are
  // JSON-RPC messages.
  router_.Use([cors = http::middleware::CORS(config_->CORSAllowedOrigins),
               mcp = std::vector<http::middleware::AuthSkipPath>{{"/mcp", false}, {"/mcp/", true}}](http::Context& c) {
    if (!http::middleware::ShouldSkipAuth(c.Path(), mcp)) cors(c);
  });
  // Comes after CORS because a browser's preflight request carries no custom headers and so could
  // not show an identity.
  router_.Use(http::middleware::UserAuth(config_->TrustedPeers));
}

util::Status App::InitializeAllServices() {
  // Comes first, so that a failed check ends the start before a migration has changed the
  // database.
  if (auto described = db::CheckDescriptions(); !described) {
    return util::FailWrap("check row descriptions failed", described.error());
  }
  if (auto setup = SetupInstance(); !setup) return setup;
  // Must be done before the routes are published and the refreshes resumed, since both rely on the
  // migrated schema.
  if (auto migrated = Migrate(*db_); !migrated) return util::FailWrap("run migrations failed", migrated.error());
  service_manager_ = initialize_services_cc::InitServiceManager(db_);
  SetupFullMiddlewares();
  if (config_->Debug) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetupRouter(router_, db_, service_manager_, *config_);
  // Removes the ServiceStarting answer, so that an unknown path is no longer told to come back
  // later.
  router_.NoRoute(nullptr);
  // Stays behind the last route and middleware change, because the engine may already be serving
  // requests while this runs.
  router_.Publish();
  medialib::store::Store libraries(db_);
  // A failure here is logged and not returned: the routes are published by now and do not depend
  // on the resumed work.
  if (auto resumed = medialib::ResumeUnfinishedLanguageRefreshes(*service_manager_, libraries); !resumed) {
    logging::eventlog::Warn(logging::GetInstance(), "恢复语言刷新任务失败", {"错误: " + resumed.error().message()});
  }
  return util::Ok();
}

}  // namespace app
