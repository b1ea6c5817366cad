#include "mcpserver/streamable_http.h"

#include <openssl/rand.h>

#include <vector>

#include "util/text.h"

namespace mcpserver {
namespace {

constexpr const char* kSessionHeader = "Mcp-Session-Id";
constexpr const char* kProtocolVersionHeader = "MCP-Protocol-Version";

void Refuse(http::Context& c, int status, const std::string& text, int code = jsonrpc::kTransportError) {
  c.JSON(status, jsonrpc::ErrorResponse(nullptr, code, text));
}

// The media types of an Accept header, lower-cased and without parameters.
std::vector<std::string> AcceptedTypes(const std::string& accept) {
  std::vector<std::string> types;
  for (const std::string& part : util::Split(accept, ",")) {
    std::string_view type = part;
    type = type.substr(0, type.find(';'));
    types.push_back(util::ToLower(util::TrimSpace(type)));
  }
  return types;
}

// True when the Accept header is absent or admits the type.
bool Accepts(const http::Context& c, const std::string& type) {
  std::string accept = c.Header("Accept");
  if (accept.empty()) return true;
  std::string family = type.substr(0, type.find('/')) + "/*";
  for (const std::string& t : AcceptedTypes(accept)) {
    if (t == type || t == family || t == "*/*") return true;
  }
  return false;
}

std::string MediaType(const std::string& content_type) {
  return util::ToLower(util::TrimSpace(std::string_view(content_type).substr(0, content_type.find(';'))));
}

util::Result<std::string> NewSessionID() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return util::Fail("random source failed");
  constexpr const char* kHex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

}  // namespace

void StreamableHTTPHandler::Serve(http::Context& c) {
  const std::string& method = c.Method();
  if (method == "POST") return Post(c);
  if (method == "GET") return OpenStream(c);
  if (method == "DELETE") return EndSession(c);
  c.SetHeader("Allow", "GET, POST, DELETE");
  Refuse(c, 405, "method not allowed");
}

std::shared_ptr<StreamableHTTPHandler::Session> StreamableHTTPHandler::RequireSession(http::Context& c) {
  std::string id = c.Header(kSessionHeader);
  if (id.empty()) {
    Refuse(c, 400, "bad request: Mcp-Session-Id header is required");
    return nullptr;
  }
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) {
    Refuse(c, 404, "session not found");
    return nullptr;
  }
  return it->second;
}

void StreamableHTTPHandler::Post(http::Context& c) {
  if (MediaType(c.Header("Content-Type")) != "application/json") {
    return Refuse(c, 415, "unsupported media type: Content-Type must be application/json");
  }
  if (!Accepts(c, "application/json")) return Refuse(c, 406, "not acceptable: the client must accept application/json");
  util::Result<util::Json> body = util::ParseJson(c.Body());
  if (!body) return Refuse(c, 400, "parse error: " + body.error().message(), jsonrpc::kParseError);
  bool batch = body->is_array();
  util::Json items = util::Json::array();
  if (batch) {
    items = std::move(*body);
  } else {
    items.push_back(std::move(*body));
  }
  if (items.empty()) return Refuse(c, 400, "invalid request: empty batch", jsonrpc::kInvalidRequest);

  std::vector<std::expected<jsonrpc::Message, util::Json>> messages;
  for (const util::Json& item : items) messages.push_back(jsonrpc::ParseMessage(item));
  for (const auto& message : messages) {
    if (!message || message->method != "initialize") continue;
    if (batch) return Refuse(c, 400, "invalid request: initialize must be sent alone", jsonrpc::kInvalidRequest);
    return Initialize(c, *message);
  }

  if (!RequireSession(c)) return;
  std::string version = c.Header(kProtocolVersionHeader);
  if (!version.empty() && !IsSupportedProtocolVersion(version)) {
    return Refuse(c, 400, "bad request: unsupported MCP-Protocol-Version " + version);
  }
  RequestMeta meta{c.RequestContext(), &c};
  util::Json answers = util::Json::array();
  for (const auto& message : messages) {
    if (!message) {
      answers.push_back(message.error());
    } else if (std::optional<util::Json> answer = server_->Handle(*message, meta)) {
      answers.push_back(std::move(*answer));
    }
  }
  if (answers.empty()) return c.SetStatus(202);
  c.JSON(200, batch ? answers : answers[0]);
}

void StreamableHTTPHandler::Initialize(http::Context& c, const jsonrpc::Message& message) {
  if (message.kind != jsonrpc::Message::Kind::kRequest) {
    return Refuse(c, 400, "invalid request: initialize must be a request", jsonrpc::kInvalidRequest);
  }
  if (!c.Header(kSessionHeader).empty()) {
    return Refuse(c, 400, "bad request: initialize opens a session and must not name one");
  }
  util::Result<std::string> id = NewSessionID();
  if (!id) return Refuse(c, 500, "cannot make a session id: " + id.error().message(), jsonrpc::kInternalError);
  std::optional<util::Json> answer = server_->Handle(message, RequestMeta{c.RequestContext(), &c});
  {
    std::lock_guard lock(mu_);
    sessions_[*id] = std::make_shared<Session>();
  }
  c.SetHeader(kSessionHeader, *id);
  c.JSON(200, *answer);
}

void StreamableHTTPHandler::OpenStream(http::Context& c) {
  if (!Accepts(c, "text/event-stream")) {
    return Refuse(c, 406, "not acceptable: the client must accept text/event-stream");
  }
  std::shared_ptr<Session> session = RequireSession(c);
  if (!session) return;
  std::shared_ptr<http::SSE> stream;
  {
    std::lock_guard lock(mu_);
    if (session->stream && !session->stream->IsClosed()) {
      return Refuse(c, 409, "conflict: the session's event stream is already open");
    }
    stream = http::SSE::NewSSE(c);
    session->stream = stream;
  }
  std::weak_ptr<Session> weak = session;
  stream->Stream([this, weak, stream] {
    std::lock_guard lock(mu_);
    if (auto s = weak.lock(); s && s->stream == stream) s->stream.reset();
  });
}

void StreamableHTTPHandler::EndSession(http::Context& c) {
  std::shared_ptr<Session> session = RequireSession(c);
  if (!session) return;
  std::lock_guard lock(mu_);
  sessions_.erase(c.Header(kSessionHeader));
  if (session->stream) session->stream->Close();
  c.SetStatus(204);
}

}  // namespace mcpserver
