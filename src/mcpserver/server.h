#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcpserver/jsonrpc.h"
#include "mcpserver/tool.h"
#include "util/json.h"

namespace mcpserver {

// The name and version the server introduces itself with.
struct Implementation {
  std::string Name;
  std::string Version;
};

// The protocol versions the server speaks, newest first.
const std::vector<std::string>& SupportedProtocolVersions();
bool IsSupportedProtocolVersion(std::string_view version);

// The MCP server: its identity, its tools and the answers to the protocol's
// requests (initialize, ping, tools/list, tools/call), apart from any
// transport. Tools are added before it serves; afterwards it is only read,
// so calls may run at the same time.
class Server {
 public:
  explicit Server(Implementation implementation) : implementation_(std::move(implementation)) {}

  void AddTool(Tool tool) { tools_.Add(std::move(tool)); }
  const ToolTable& Tools() const { return tools_; }
  const Implementation& implementation() const { return implementation_; }

  // The answer to a request; notifications and responses get none.
  std::optional<util::Json> Handle(const jsonrpc::Message& message, const RequestMeta& meta) const;

 private:
  util::Json Initialize(const util::Json& params) const;
  util::Json CallTool(const jsonrpc::Message& message, const RequestMeta& meta) const;

  Implementation implementation_;
  ToolTable tools_;
};

}  // namespace mcpserver
