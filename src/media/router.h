#pragma once

#include <memory>

#include "http/router_group.h"
#include "runtime/servicemanager/service_manager.h"

namespace media {

// Mounts the catalogue routes on the group (/media); each request reaches
// its user's "media" service through the service manager.
void SetupRouter(const http::RouterGroup& group, std::shared_ptr<runtime::servicemanager::ServiceManager> sm);

}  // namespace media
