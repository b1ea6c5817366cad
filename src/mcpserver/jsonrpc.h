#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "util/json.h"

namespace mcpserver::jsonrpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Refusals of the HTTP transport (a missing session, a wrong media type).
inline constexpr int kTransportError = -32000;

// One JSON-RPC 2.0 message from the client: a request (with an id), a
// notification (without one) or a response to a request of the server.
struct Message {
  enum class Kind { kRequest, kNotification, kResponse };
  Kind kind = Kind::kRequest;
  util::Json id;
  std::string method;
  util::Json params;  // null when absent
};

// Reads one message; a malformed one gives the error response to send back,
// with the message's id when it has a readable one and null otherwise.
std::expected<Message, util::Json> ParseMessage(const util::Json& value);

util::Json ResultResponse(const util::Json& id, util::Json result);
util::Json ErrorResponse(const util::Json& id, int code, const std::string& message);

}  // namespace mcpserver::jsonrpc
