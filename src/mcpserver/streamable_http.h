#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http/context.h"
#include "http/sse.h"
#include "mcpserver/server.h"

namespace mcpserver {

// The streamable HTTP transport of one MCP server, stateful: initialize
// opens a session whose id (Mcp-Session-Id) every later request carries,
// held in memory until the client ends it with DELETE. POST carries
// JSON-RPC messages (one or a batch) and is answered with JSON, or 202 when
// it holds no request; GET opens the session's event stream for messages of
// the server, one at a time per session; other methods get 405.
class StreamableHTTPHandler {
 public:
  explicit StreamableHTTPHandler(std::shared_ptr<const Server> server) : server_(std::move(server)) {}

  void Serve(http::Context& c);

 private:
  struct Session {
    std::shared_ptr<http::SSE> stream;
  };

  void Post(http::Context& c);
  void OpenStream(http::Context& c);
  void EndSession(http::Context& c);
  // The session the request names; answers the failure itself (400 without
  // a session id, 404 for an unknown one) and gives null then.
  std::shared_ptr<Session> RequireSession(http::Context& c);
  // Answers initialize, which must come alone and without a session.
  void Initialize(http::Context& c, const jsonrpc::Message& message);

  std::shared_ptr<const Server> server_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

}  // namespace mcpserver
