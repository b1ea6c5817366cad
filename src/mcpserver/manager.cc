/*
 * Assembles the MCP server with its tools and mounts it on HTTP routes.
 */
#include "mcpserver/manager.h"

#include "mcpserver/register_tools.h"
#include "mcpserver/streamable_http.h"

namespace mcpserver {

McpServerManager::McpServerManager(std::shared_ptr<runtime::servicemanager::ServiceManager> sm)
    : S(std::make_shared<Server>(Implementation{"zeq-movie-mcp", "0.0.1"})), sm_(std::move(sm)) {}

void McpServerManager::Register(const http::RouterGroup& group, TransportOptions options) const {
  // The route closures share ownership of the endpoint, so it outlives this call together with its
  // sessions. A second Register call would make a second endpoint with sessions of its own.
  auto endpoint = std::make_shared<StreamableHTTPHandler>(S, std::move(options));
  http::HandlerFunc serve = [endpoint](http::Context& c) { endpoint->Serve(c); };
  const http::RouterGroup messages = group.WithBodyLimit(kMaxMessageBodyBytes);
  messages.Any("", serve);
  messages.Any("/*path", serve);
}

std::unique_ptr<McpServerManager> NewMcpServerManager(std::shared_ptr<runtime::servicemanager::ServiceManager> sm) {
  // Copied here, because the registration on the next line still needs the pointer.
  auto manager = std::make_unique<McpServerManager>(sm);
  RegisterTools(*manager->S, std::move(sm));
  return manager;
}

}  // namespace mcpserver
