#pragma once

#include <memory>

#include "http/router_group.h"
#include "mcpserver/server.h"
#include "mcpserver/streamable_http.h"
#include "runtime/servicemanager/service_manager.h"

namespace mcpserver {

// The one MCP server of the process, with the service manager that its
// tools resolve the caller's per-user services through.
class McpServerManager {
 public:
  explicit McpServerManager(std::shared_ptr<runtime::servicemanager::ServiceManager> sm);

  // Mounts the streamable HTTP endpoint for every method on the group's own
  // path and on every path below it.
  void Register(const http::RouterGroup& group, TransportOptions options = {}) const;

  std::shared_ptr<Server> S;

 private:
  std::shared_ptr<runtime::servicemanager::ServiceManager> sm_;
};

std::unique_ptr<McpServerManager> NewMcpServerManager(std::shared_ptr<runtime::servicemanager::ServiceManager> sm);

}  // namespace mcpserver
