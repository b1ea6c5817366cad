#pragma once

#include "http/router_group.h"

namespace app::logapi {

// GET /loggers lists the module loggers; POST /loggers/level {"key","level"}
// changes the level of one of them.
void SetupRouter(const http::RouterGroup& group);

}  // namespace app::logapi
