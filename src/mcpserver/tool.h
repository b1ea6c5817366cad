#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "util/context.h"
#include "util/error.h"
#include "util/json.h"

namespace http {
class Context;
}

namespace mcpserver {

// What the transport knows of the HTTP request that delivered a message.
struct RequestMeta {
  // Ends when the server stops.
  util::Context context = util::Context::Background();
  // The HTTP request that carried the message; null when the message did
  // not come over HTTP.
  const http::Context* http = nullptr;
};

// One tools/call as the tool's handler sees it, with arguments that have
// passed the tool's input schema.
struct ToolRequest {
  RequestMeta meta;
  std::string name;
  util::Json arguments;
};

// The name and description a tool is listed with.
struct ToolInfo {
  std::string Name;
  std::string Description;
};

// One tool of the server. The handler gives the structured result, which
// must pass the output schema, or an error that the client receives as an
// error result of the call.
struct Tool {
  ToolInfo info;
  util::Json input_schema;
  util::Json output_schema;
  std::function<util::Result<util::Json>(const ToolRequest&)> handler;
};

// The server's tools in the order they were added, found by name. Filled
// before the server answers and only read afterwards.
class ToolTable {
 public:
  // Throws std::invalid_argument when the name is taken.
  void Add(Tool tool);
  const Tool* Find(const std::string& name) const;
  // The tools/list entries: name, description, inputSchema, outputSchema;
  // built as the tools are added, so that answering it builds nothing.
  const util::Json& List() const { return list_; }

 private:
  std::vector<Tool> tools_;
  std::map<std::string, size_t> by_name_;
  util::Json list_ = util::Json::array();
};

}  // namespace mcpserver
