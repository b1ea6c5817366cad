#pragma once

#include "http/router_group.h"
#include "util/config.h"

namespace app::healthcheck {

// GET /healthz: 200 {"status":"ok"} when PostgreSQL answers a fresh
// connection, else 500 {"status":"down"}. Needs no identity headers.
// Concurrent calls share one check, and an answer serves for up to 1 s.
void SetupRouter(const http::RouterGroup& group, const util::Config& config);

}  // namespace app::healthcheck
