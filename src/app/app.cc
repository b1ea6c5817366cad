#include "app/app.h"

#include <thread>

#include "app/healthcheck/router.h"
#include "app/request_log_skip.h"
#include "app/tool/port.h"
#include "db/init_db.h"
#include "http/address.h"
#include "http/middleware/recovery.h"
#include "http/middleware/request_log.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"

namespace app {
namespace {
namespace app_cc {

// The longest wait for PostgreSQL that ZEQ_MOVIE_DB_WAIT_SECONDS may ask.
constexpr std::chrono::seconds kMaxWaitForPostgres = std::chrono::hours(24);

// Until the services are initialised only /healthz is mounted; any other
// request is asked to come back rather than told the route does not exist.
void ServiceStarting(http::Context& c) {
  c.SetHeader("Retry-After", "1");
  http::Error(c, 503, "service is starting");
}

}  // namespace app_cc
}  // namespace

App::App(util::Config* config, util::AppVersion version) : config_(config), version_(std::move(version)) {}

util::Result<std::unique_ptr<App>> App::NewApp(const std::string& version, const std::string& build) {
  util::Config& config = util::GetConfig();
  config.Debug = version == "dev";
  std::unique_ptr<App> app(new App(&config, util::AppVersion{version, build}));
  if (!config.Debug) {
    logging::eventlog::Info(logging::GetInstance(), "影视应用启动", {"版本: " + version, "构建版本: " + build});
  }
  return app;
}

util::Status App::InitializeHealthCheck() {
  logging::SetupMainLogger(config_->Debug);
  // A shorter wait for PostgreSQL, for tests of an unreachable database.
  auto wait = util::WholeNumberFromEnv(db::kWaitForPostgresSetting, 1, app_cc::kMaxWaitForPostgres.count());
  auto pool = db::InitDB(*config_, wait ? std::chrono::seconds(*wait) : db::kDefaultWaitForPostgres);
  if (!pool) return util::Fail(pool.error());
  db_ = std::move(*pool);
  router_.Use(http::middleware::Recovery());
  router_.Use(http::middleware::RequestLogger(shouldSkipRequestLog));
  healthcheck::SetupRouter(router_.Root(), *config_);
  router_.NoRoute(app_cc::ServiceStarting);
  router_.Publish();
  return util::Ok();
}

util::Status App::Run() {
  if (!http::IsLoopbackAddress(config_->Host)) {
    logging::eventlog::Warn(logging::GetInstance(), "监听地址不是本机回环地址",
                            {"地址: " + http::FormatHostPort(config_->Host, config_->Port),
                             "身份请求头只接受本机与受信任地址 (ZEQ_MOVIE_TRUSTED_PEERS) 的请求"});
  }
  if (auto taken = tool::CheckAndKillPort(config_->Host, config_->Port); !taken) return taken;
  auto bound = router_.Bind(config_->Host, config_->Port);
  if (!bound) return util::Fail(bound.error());
  logging::eventlog::Info(logging::GetInstance(), "影视应用开始监听",
                          {"地址: " + http::FormatHostPort(config_->Host, *bound)});
  // Only once the service holds its port, so the profiler cannot take it.
  std::thread([this] { StartPProf(); }).detach();
  return router_.Listen();
}

}  // namespace app
