#include "app/healthcheck/router.h"

#include "db/healthcheck/postgres.h"

namespace app::healthcheck {

void SetupRouter(const http::RouterGroup& group, const util::Config& config) {
  std::string dsn = config.Database.DSN;
  group.GET("/healthz", [dsn](http::Context& c) {
    if (db::healthcheck::CheckHealth(dsn)) {
      c.JSON(200, {{"status", "ok"}});
    } else {
      c.JSON(500, {{"status", "down"}});
    }
  });
}

}  // namespace app::healthcheck
