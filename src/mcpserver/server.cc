/*
 * Answers parsed JSON-RPC requests for the MCP protocol. Handle dispatches on the method name and
 * turns exceptions into error replies, Initialize settles the protocol version, and CallTool runs
 * a tool between two schema checks. Failures go two ways: a malformed call or an unknown tool
 * gives a JSON-RPC error, while rejected arguments or a failing tool give a normal result marked
 * isError.
 */
#include "mcpserver/server.h"

#include <algorithm>
#include <exception>

#include "mcpserver/schema_validate.h"

namespace mcpserver {
namespace {
namespace server_cc {

util::Json TextContent(std::string text) { return util::Json::array({{{"type", "text"}, {"text", std::move(text)}}}); }

// The failure travels inside a successful reply, where the model behind the client can read the
// text and correct its call.
util::Json ToolError(const std::string& message) { return {{"content", TextContent(message)}, {"isError", true}}; }

}  // namespace server_cc
}  // namespace

const std::vector<std::string>& SupportedProtocolVersions() {
  // The first entry doubles as the answer to an unsupported version, so a new version belongs at
  // the front.
  static const std::vector<std::string> versions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  return versions;
}

bool IsSupportedProtocolVersion(std::string_view version) {
  const auto& versions = SupportedProtocolVersions();
  return std::find(versions.begin(), versions.end(), version) != versions.end();
}

std::optional<util::Json> Server::Handle(const jsonrpc::Message& message, const RequestMeta& meta) const {
  // Returning before the dispatch means that a notification runs nothing, even when its method is
  // "tools/call".
  if (message.kind != jsonrpc::Message::Kind::kRequest) return std::nullopt;
  const std::string& method = message.method;
  // A std::exception from a tool handler is caught here as well and fails this one request.
  try {
    if (method == "initialize") return jsonrpc::ResultResponse(message.id, Initialize(message.params));
    if (method == "ping") return jsonrpc::ResultResponse(message.id, util::Json::object());
    if (method == "tools/list") return jsonrpc::ResultResponse(message.id, {{"tools", tools_.List()}});
    if (method == "tools/call") return CallTool(message, meta);
    return jsonrpc::ErrorResponse(message.id, jsonrpc::kMethodNotFound, "method not found: " + method);
  } catch (const std::exception& e) {
    return jsonrpc::ErrorResponse(message.id, jsonrpc::kInternalError, std::string("internal error: ") + e.what());
  }
}

util::Json Server::Initialize(const util::Json& params) const {
  // A version the server does not speak is answered with its newest one;
  // the client then decides whether it can go on.
  std::string version = SupportedProtocolVersions().front();
  if (params.is_object()) {
    auto requested = params.find("protocolVersion");
    if (requested != params.end() && requested->is_string() &&
        IsSupportedProtocolVersion(requested->get<std::string>())) {
      version = requested->get<std::string>();
    }
  }
  return {{"protocolVersion", version},
          {"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"serverInfo", {{"name", implementation_.Name}, {"version", implementation_.Version}}}};
}

util::Json Server::CallTool(const jsonrpc::Message& message, const RequestMeta& meta) const {
  const util::Json& params = message.params;
  // For params that are not an object the end iterator stands in, so one test covers unusable
  // params and a missing name. Past that test params is known to be an object, which the lookup of
  // "arguments" relies on.
  auto name = params.is_object() ? params.find("name") : params.end();
  if (name == params.end() || !name->is_string()) {
    return jsonrpc::ErrorResponse(message.id, jsonrpc::kInvalidParams, "invalid params: name must be a string");
  }
  const Tool* tool = tools_.Find(name->get<std::string>());
  if (tool == nullptr) {
    return jsonrpc::ErrorResponse(message.id, jsonrpc::kInvalidParams,
                                  "unknown tool \"" + name->get<std::string>() + "\"");
  }
  ToolRequest request{meta, tool->info.Name, util::Json::object()};
  // Absent and null arguments both become {}, so a tool without required properties can be called
  // with neither.
  if (auto args = params.find("arguments"); args != params.end() && !args->is_null()) request.arguments = *args;
  if (auto valid = ValidateAgainstSchema(tool->input_schema, request.arguments); !valid) {
    return jsonrpc::ResultResponse(message.id, server_cc::ToolError("invalid arguments: " + valid.error().message()));
  }
  util::Result<util::Json> output = tool->handler(request);
  if (!output) return jsonrpc::ResultResponse(message.id, server_cc::ToolError(output.error().message()));
  // A result that breaks the tool's own schema is no fault of the caller, so it becomes an
  // internal error and not a tool error to act on.
  if (auto valid = ValidateAgainstSchema(tool->output_schema, *output); !valid) {
    return jsonrpc::ErrorResponse(
        message.id, jsonrpc::kInternalError,
        "tool \"" + tool->info.Name + "\" gave an invalid result: " + valid.error().message());
  }
  // The entries are evaluated from left to right: the text must be dumped before the output is
  // moved into structuredContent, and swapping them would dump a moved-from value.
  util::Json result = {{"content", server_cc::TextContent(util::DumpJson(*output))},
                       {"structuredContent", std::move(*output)}};
  return jsonrpc::ResultResponse(message.id, std::move(result));
}

}  // namespace mcpserver
