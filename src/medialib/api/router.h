#pragma once

#include "http/router_group.h"
#include "medialib/api/manager.h"

namespace medialib::api {

// Registers the fourteen library routes on the group (/medialib). The
// fixed segments "status", "debug" and "scan" win over ":id". The debug
// switches answer 403 unless `debug_routes` is set.
void SetupRouter(const http::RouterGroup& group, ManagerResolver resolve_manager, bool debug_routes);

}  // namespace medialib::api
