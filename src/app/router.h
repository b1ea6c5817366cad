#pragma once

#include <memory>

#include "db/pool.h"
#include "http/engine.h"
#include "runtime/servicemanager/service_manager.h"
#include "util/config.h"

namespace app {

// Mounts the route groups (/log, /settings, /media, /medialib, /mcp) and GET /
// and GET /service/debug
// on the engine's root group.
void SetupRouter(http::Engine& engine, const std::shared_ptr<db::Pool>& db,
                 const std::shared_ptr<runtime::servicemanager::ServiceManager>& service_manager,
                 const util::Config& config);

}  // namespace app
