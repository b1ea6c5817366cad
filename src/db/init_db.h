#pragma once

#include <chrono>
#include <memory>

#include "db/pool.h"
#include "util/config.h"
#include "util/error.h"

namespace db {

inline constexpr std::chrono::seconds kDefaultWaitForPostgres{120};
// The setting that changes the wait, named in its log lines.
inline constexpr char kWaitForPostgresSetting[] = "ZEQ_MOVIE_DB_WAIT_SECONDS";

// Waits up to `wait` for PostgreSQL with the health check, then opens the
// shared pool (50 open, 20 idle, 30 min lifetime, 5 min idle time) and pings
// it; "postgres is not reachable" when that fails.
util::Result<std::shared_ptr<Pool>> InitDB(const util::Config& config,
                                           std::chrono::seconds wait = kDefaultWaitForPostgres);

}  // namespace db
