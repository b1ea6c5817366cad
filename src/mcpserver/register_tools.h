#pragma once

#include <memory>

#include "mcpserver/server.h"
#include "runtime/servicemanager/service_manager.h"

namespace mcpserver {

// Adds the eleven catalogue and library tools to the server, in the order
// they are listed.
void RegisterTools(Server& server, std::shared_ptr<runtime::servicemanager::ServiceManager> sm);

}  // namespace mcpserver
