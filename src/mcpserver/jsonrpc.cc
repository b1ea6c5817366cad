/*
 * Sorts decoded JSON values into requests, notifications and responses, and builds the two reply
 * shapes. A malformed message comes back as a finished error reply, which the caller can send as
 * it stands.
 */
#include "mcpserver/jsonrpc.h"

namespace mcpserver::jsonrpc {
namespace {
namespace jsonrpc_cc {

// Null, fractional and structured ids are refused: 7 and "a" pass, 7.5 does not.
bool ValidID(const util::Json& id) { return id.is_string() || id.is_number_integer(); }

}  // namespace jsonrpc_cc
}  // namespace

std::expected<Message, util::Json> ParseMessage(const util::Json& value) {
  util::Json id;
  // The id is picked up before the checks so that a later refusal can echo it; an unusable one
  // stays null.
  if (value.is_object()) {
    if (auto it = value.find("id"); it != value.end() && jsonrpc_cc::ValidID(*it)) id = *it;
  }
  auto invalid = [&](const std::string& why) { return std::unexpected(ErrorResponse(id, kInvalidRequest, why)); };
  if (!value.is_object()) return invalid("invalid request: a message must be an object");
  if (value.value("jsonrpc", util::Json()) != "2.0") return invalid("invalid request: jsonrpc must be \"2.0\"");
  Message message;
  auto id_it = value.find("id");
  if (id_it != value.end() && !jsonrpc_cc::ValidID(*id_it)) {
    return invalid("invalid request: id must be a string or an integer");
  }
  auto method = value.find("method");
  if (method == value.end()) {
    // Without a method the message can only be a response, which needs an id and a result or an
    // error. Its payload is not copied into the Message.
    if (id_it == value.end() || !(value.contains("result") || value.contains("error"))) {
      return invalid("invalid request: missing method");
    }
    message.kind = Message::Kind::kResponse;
    message.id = id;
    return message;
  }
  if (!method->is_string()) return invalid("invalid request: method must be a string");
  message.method = method->get<std::string>();
  if (auto params = value.find("params"); params != value.end()) {
    if (!params->is_object()) return invalid("invalid request: params must be an object");
    message.params = *params;
  }
  // An id that is present has been validated by now, so its absence alone marks a notification.
  message.kind = id_it == value.end() ? Message::Kind::kNotification : Message::Kind::kRequest;
  message.id = id;
  return message;
}

util::Json ResultResponse(const util::Json& id, util::Json result) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

util::Json ErrorResponse(const util::Json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

}  // namespace mcpserver::jsonrpc
