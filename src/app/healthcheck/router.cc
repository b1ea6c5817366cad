/*
 * Mounts /healthz with a handler that owns the shared check and, through it, a copy of the DSN, so
 * neither needs the configuration object after SetupRouter returns.
 */
#include "app/healthcheck/router.h"

#include <memory>

#include "db/healthcheck/postgres.h"
#include "db/healthcheck/shared_check.h"

namespace app::healthcheck {

void SetupRouter(const http::RouterGroup& group, const util::Config& config) {
  std::string dsn = config.Database.DSN;
  auto shared = std::make_shared<db::healthcheck::SharedCheck>([dsn] { return db::healthcheck::CheckHealth(dsn); });
  group.GET("/healthz", [shared](http::Context& c) {
    if (shared->Check()) {
      c.JSON(200, {{"status", "ok"}});
    } else {
      c.JSON(500, {{"status", "down"}});
    }
  });
}

}  // namespace app::healthcheck
