#pragma once

#include <string>
#include <vector>

#include "http/router_group.h"

namespace app::logapi {

// GET /loggers lists the module loggers; POST /loggers/level {"key","level"}
// changes the level of one of them; both for the operators only.
void SetupRouter(const http::RouterGroup& group, const std::vector<std::string>& operators);

}  // namespace app::logapi
