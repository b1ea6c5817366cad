#include "db/init_db.h"

#include "db/healthcheck/postgres.h"

namespace db {

util::Result<std::shared_ptr<Pool>> InitDB(const util::Config& config, std::chrono::seconds wait) {
  // The pool below decides; the wait only gives the server time to come up.
  healthcheck::WaitForHealth(config.Database.DSN, wait, kWaitForPostgresSetting);
  auto pool = Pool::Open(config.Database.DSN, PoolOptions{});
  if (!pool) return util::Fail("postgres is not reachable");
  return pool;
}

}  // namespace db
