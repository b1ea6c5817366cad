#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/pool.h"
#include "http/engine.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/config.h"
#include "util/error.h"

namespace app {

// The application object, one per process: configuration, database pool,
// HTTP engine, build stamps and the per-user service manager.
class App {
 public:
  // Debug mode is on exactly for the version "dev".
  static util::Result<std::unique_ptr<App>> NewApp(const std::string& version, const std::string& build);

  // Main logger, the wait for PostgreSQL, recovery and request log, /healthz.
  util::Status InitializeHealthCheck();
  // Everything else, on a background thread while /healthz already answers.
  util::Status InitializeAllServices();
  // Takes over the port, binds it and logs the address, starts the
  // profiler on PPROF_ADDR and serves; returns only when serving fails.
  util::Status Run();

 private:
  App(util::Config* config, util::AppVersion version);
  util::Status SetupInstance();
  void SetupFullMiddlewares();
  // The names a request may give as Host besides addresses and localhost:
  // the gateway's names and HOST when it is a name.
  std::vector<std::string> AllowedHostNames() const;
  // The profiler on PPROF_ADDR (a loopback address other than the
  // service's), behind the service's Host check; returns when it has
  // stopped.
  void StartPProf();

  util::Config* config_;
  std::shared_ptr<db::Pool> db_;
  http::Engine router_;
  util::AppVersion version_;
  std::shared_ptr<runtime::servicemanager::ServiceManager> service_manager_;
};

}  // namespace app
