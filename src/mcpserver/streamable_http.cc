/*
 * Serves MCP over HTTP and keeps the client sessions. Serve screens the origin and the identity
 * headers, then POST carries messages to the shared Server, GET opens an event stream and DELETE
 * ends a session. An initialize POST creates a session; other messages, streams and deletions
 * first go through RequireSession, which also refreshes the idle time. Request threads and a
 * reaper thread share the session table under mu_, and the private helpers that expire or evict
 * sessions take no lock themselves, so their callers must hold it.
 */
#include "mcpserver/streamable_http.h"

#include <openssl/rand.h>

#include <algorithm>
#include <vector>

#include "http/middleware/cors.h"
#include "http/middleware/identity.h"
#include "util/text.h"

namespace mcpserver {
namespace {
namespace streamable_http_cc {

constexpr const char* kSessionHeader = "Mcp-Session-Id";
constexpr const char* kProtocolVersionHeader = "MCP-Protocol-Version";
constexpr const char* kAllowedRequestHeaders =
    "Origin, Content-Type, Accept, Authorization, X-Wq-User-Id, X-Wq-Device-Id, Mcp-Session-Id, "
    "MCP-Protocol-Version";
// The first protocol version without JSON-RPC batches.
constexpr std::string_view kUnbatchedProtocolVersion = "2025-06-18";

// The id is null because a refusal answers the HTTP request as a whole and not one message in it.
void Refuse(http::Context& c, int status, const std::string& text, int code = jsonrpc::kTransportError) {
  c.JSON(status, jsonrpc::ErrorResponse(nullptr, code, text));
}

// The media types of an Accept header, lower-cased and without parameters.
std::vector<std::string> AcceptedTypes(const std::string& accept) {
  std::vector<std::string> types;
  for (const std::string& part : util::Split(accept, ",")) {
    std::string_view type = part;
    // Without a ";" find gives npos and substr keeps the whole part, so "text/html;q=0.5" and
    // "text/html" both give "text/html".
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

// Gives 16 random bytes as 32 lower-case hex digits; the byte 0xA7 becomes "a7". A failed random
// source is an error with no fallback, because a session without an owner is matched by its id
// alone.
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

// The user a request comes from, as a session records its owner; "" without
// a valid identity.
std::string RequestUser(const http::Context& c) {
  std::string user(util::TrimSpace(c.Header("X-Wq-User-Id")));
  return http::middleware::ValidIdentity(user) ? user : std::string();
}

}  // namespace streamable_http_cc
}  // namespace

StreamableHTTPHandler::StreamableHTTPHandler(std::shared_ptr<const Server> server, TransportOptions options)
    : server_(std::move(server)), options_(std::move(options)) {
  // The thread starts in the constructor's body, once the options it reads are in place.
  reaper_ = std::jthread([this](std::stop_token stop) { ReapIdleSessions(stop); });
}

StreamableHTTPHandler::~StreamableHTTPHandler() {
  // The reaper uses the table, the lock and the options, so it has to be stopped and joined before
  // the members are destroyed.
  reaper_.request_stop();
  reaper_wake_.notify_all();
  if (reaper_.joinable()) reaper_.join();
}

// Needs mu_ held. An idle time equal to session_idle already counts as expired, the same limit
// that RequireSession applies. An open stream does not exempt a session: it is closed along with
// it.
void StreamableHTTPHandler::ExpireIdleSessions(std::chrono::steady_clock::time_point now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (now - it->second->last_used < options_.session_idle) {
      ++it;
      continue;
    }
    if (it->second->stream) it->second->stream->Close();
    // Erasing returns the next entry, so the loop steps forward by itself only past the sessions
    // it keeps.
    it = sessions_.erase(it);
  }
}

// A closed stream can stay in its session until it is cleared, so a stored pointer alone does not
// count as streaming.
bool StreamableHTTPHandler::Streaming(const Session& session) { return session.stream && !session.stream->IsClosed(); }

// Needs mu_ held. Sessions with an open stream are passed over, so an owner whose sessions are all
// streaming gets false and the new session is refused.
bool StreamableHTTPHandler::EndOwnLeastRecentlyUsed(const std::string& owner) {
  auto oldest = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    if (it->second->owner != owner || Streaming(*it->second)) continue;
    if (oldest == sessions_.end() || it->second->last_used < oldest->second->last_used) oldest = it;
  }
  if (oldest == sessions_.end()) return false;
  sessions_.erase(oldest);
  return true;
}

// Needs mu_ held. Streaming sessions and those used within session_floor are exempt; among the
// rest, the owner with the most sessions loses its least recently used one. If one owner holds 5
// and another 2, the first gives one up even when the other's is older. The holdings include
// exempt sessions, so an owner's streams count towards its size.
bool StreamableHTTPHandler::EndSessionOfLargestHolder(std::chrono::steady_clock::time_point now) {
  std::map<std::string, size_t> held;
  for (const auto& [id, session] : sessions_) ++held[session->owner];
  auto chosen = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    const Session& s = *it->second;
    if (Streaming(s) || now - s.last_used < options_.session_floor) continue;
    if (chosen != sessions_.end()) {
      size_t mine = held[s.owner], theirs = held[chosen->second->owner];
      if (mine < theirs || (mine == theirs && s.last_used >= chosen->second->last_used)) continue;
    }
    chosen = it;
  }
  if (chosen == sessions_.end()) return false;
  sessions_.erase(chosen);
  return true;
}

// Needs mu_ held, and ends at most one session. An owner at its cap pays with a session of its
// own, so the table does not grow and its total needs no check. Requests without a valid identity
// share the empty owner and therefore a single cap. A cap of zero refuses the owner, as there is
// no session of its own to end.
bool StreamableHTTPHandler::MakeRoomFor(const std::string& owner, std::chrono::steady_clock::time_point now) {
  const size_t cap = owner.empty() ? options_.max_anonymous_sessions : options_.max_sessions_per_user;
  auto held = std::ranges::count_if(sessions_, [&](const auto& entry) { return entry.second->owner == owner; });
  if (static_cast<size_t>(held) >= cap) return EndOwnLeastRecentlyUsed(owner);
  // The shares add up to more than the table: a full table ends another
  // owner's session rather than refuse an owner within its share.
  if (sessions_.size() >= options_.max_sessions) return EndSessionOfLargestHolder(now);
  return true;
}

void StreamableHTTPHandler::ReapIdleSessions(std::stop_token stop) {
  // A tenth of the idle limit, held between one second and one minute: a limit of 5 minutes gives
  // 30 seconds, while 30 minutes would give 3 minutes and is cut to one.
  auto period = std::clamp<std::chrono::steady_clock::duration>(options_.session_idle / 10, std::chrono::seconds(1),
                                                                std::chrono::minutes(1));
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    // The wait releases mu_, so requests can proceed between sweeps. The predicate stays false, so
    // a stray wakeup does not start a sweep early; the wait ends with the period or a stop
    // request.
    reaper_wake_.wait_for(lock, stop, period, [] { return false; });
    if (stop.stop_requested()) return;
    ExpireIdleSessions(std::chrono::steady_clock::now());
  }
}

void StreamableHTTPHandler::Serve(http::Context& c) {
  // The frame's rule: the service's own host or a listed origin; a page of
  // another port of this machine is another site. A rebound name never gets
  // here: the Host check in front refuses it.
  if (http::middleware::KindOfOrigin(c, options_.allowed_origins) == http::middleware::OriginKind::kForeign) {
    return streamable_http_cc::Refuse(c, 403, "forbidden: origin not allowed");
  }
  std::string origin = c.Header("Origin");
  const std::string& method = c.Method();
  // These headers come after the origin check, so a refused origin is not echoed, and before the
  // dispatch, so that a page can also read the error replies. A reply with credentials must name
  // the origin, as browsers reject "*" there, and Vary keeps caches from mixing origins.
  if (!origin.empty()) {
    c.SetHeader("Access-Control-Allow-Origin", origin);
    c.SetHeader("Access-Control-Allow-Credentials", "true");
    c.SetHeader("Access-Control-Expose-Headers", streamable_http_cc::kSessionHeader);
    c.SetHeader("Vary", "Origin");
    // A preflight is answered before the identity and session checks, because the browser sends it
    // without the custom headers they read.
    if (method == "OPTIONS") {
      c.SetHeader("Access-Control-Allow-Methods", "GET, POST, DELETE");
      c.SetHeader("Access-Control-Allow-Headers", streamable_http_cc::kAllowedRequestHeaders);
      return c.SetStatus(204);
    }
  }
  // The frame's rule: a proxy appends its own identity header, so a
  // repeated one may carry a value the client chose.
  if (std::string repeated = http::middleware::RepeatedIdentityHeader(c); !repeated.empty()) {
    return streamable_http_cc::Refuse(c, 401, "not auth: " + repeated);
  }
  if (method == "POST") return Post(c);
  if (method == "GET") return OpenStream(c);
  if (method == "DELETE") return EndSession(c);
  c.SetHeader("Allow", "GET, POST, DELETE");
  streamable_http_cc::Refuse(c, 405, "method not allowed");
}

// Finds the named session and marks it as used, or writes the refusal itself and returns null, so
// a caller has only to return. The shared pointer keeps the session object alive after the lock is
// released, even if another thread removes it from the table.
std::shared_ptr<StreamableHTTPHandler::Session> StreamableHTTPHandler::RequireSession(http::Context& c) {
  std::string id = c.Header(streamable_http_cc::kSessionHeader);
  if (id.empty()) {
    streamable_http_cc::Refuse(c, 400, "bad request: Mcp-Session-Id header is required");
    return nullptr;
  }
  std::lock_guard lock(mu_);
  auto now = std::chrono::steady_clock::now();
  auto it = sessions_.find(id);
  // The reaper sweeps at intervals, so an expired session may still be in the table. It is ended
  // here, or this request would bring it back to life.
  if (it != sessions_.end() && now - it->second->last_used >= options_.session_idle) {
    if (it->second->stream) it->second->stream->Close();
    sessions_.erase(it);
    it = sessions_.end();
  }
  // A user's session is unknown to every request that does not name that
  // user, one without identity included.
  if (it == sessions_.end() ||
      (!it->second->owner.empty() && it->second->owner != streamable_http_cc::RequestUser(c))) {
    // Unknown, expired and foreign sessions get the same answer, so the reply does not reveal that
    // an id belongs to somebody else.
    streamable_http_cc::Refuse(c, 404, "session not found");
    return nullptr;
  }
  it->second->last_used = now;
  return it->second;
}

// Checks the media types before parsing, and the parsed messages for an initialize before asking
// for a session, since that message is the one that arrives without one.
void StreamableHTTPHandler::Post(http::Context& c) {
  if (streamable_http_cc::MediaType(c.Header("Content-Type")) != "application/json") {
    return streamable_http_cc::Refuse(c, 415, "unsupported media type: Content-Type must be application/json");
  }
  if (!streamable_http_cc::Accepts(c, "application/json"))
    return streamable_http_cc::Refuse(c, 406, "not acceptable: the client must accept application/json");
  util::Result<util::Json> body = util::ParseJson(c.Body());
  if (!body) return streamable_http_cc::Refuse(c, 400, "parse error: " + body.error().message(), jsonrpc::kParseError);
  bool batch = body->is_array();
  // A single message is wrapped in an array so that both forms take the same path; batch remembers
  // which one came, as [m] and m are answered differently.
  util::Json items = util::Json::array();
  if (batch) {
    items = std::move(*body);
  } else {
    items.push_back(std::move(*body));
  }
  if (items.empty())
    return streamable_http_cc::Refuse(c, 400, "invalid request: empty batch", jsonrpc::kInvalidRequest);
  if (items.size() > kMaxBatchMessages) {
    return streamable_http_cc::Refuse(
        c, 400, "invalid request: a batch holds at most " + std::to_string(kMaxBatchMessages) + " messages",
        jsonrpc::kInvalidRequest);
  }

  // The whole body is parsed and searched before anything runs, so a batch that contains an
  // initialize is refused without having run its other messages. Malformed items are kept in place
  // and answered later.
  std::vector<std::expected<jsonrpc::Message, util::Json>> messages;
  for (const util::Json& item : items) messages.push_back(jsonrpc::ParseMessage(item));
  for (const auto& message : messages) {
    if (!message || message->method != "initialize") continue;
    if (batch)
      return streamable_http_cc::Refuse(c, 400, "invalid request: initialize must be sent alone",
                                        jsonrpc::kInvalidRequest);
    return Initialize(c, *message);
  }

  std::shared_ptr<Session> session = RequireSession(c);
  if (!session) return;
  std::string version = c.Header(streamable_http_cc::kProtocolVersionHeader);
  if (!version.empty() && !IsSupportedProtocolVersion(version)) {
    return streamable_http_cc::Refuse(c, 400, "bad request: unsupported MCP-Protocol-Version " + version);
  }
  // Versions are ISO dates, so comparing the strings orders them by age: "2025-03-26" sorts before
  // "2025-06-18" and may batch. The version agreed at initialize decides, not the request's
  // header.
  if (batch && session->protocol_version >= streamable_http_cc::kUnbatchedProtocolVersion) {
    return streamable_http_cc::Refuse(
        c, 400, "invalid request: protocol version " + session->protocol_version + " takes no batches",
        jsonrpc::kInvalidRequest);
  }
  if (batch) return AnswerBatch(c, messages);
  // A malformed message gets its JSON-RPC error with status 200; the 400s above concern the body
  // or the session.
  if (!messages[0]) return c.JSON(200, messages[0].error());
  std::optional<util::Json> answer = server_->Handle(*messages[0], RequestMeta{c.RequestContext(), &c});
  // Notifications and responses have no answer, so they are acknowledged with an empty 202.
  if (!answer) return c.SetStatus(202);
  c.JSON(200, *answer);
}

// Runs the messages one after another and keeps their answers in order. When an answer does not
// fit, the later requests are not run and get a short error instead, so each request still has an
// answer and the client knows what to send again. The request that overflowed has already run by
// then; just its answer is replaced.
void StreamableHTTPHandler::AnswerBatch(http::Context& c,
                                        const std::vector<std::expected<jsonrpc::Message, util::Json>>& messages) {
  RequestMeta meta{c.RequestContext(), &c};
  // Each answer is written out as it comes, so that the batch holds its
  // text and one answer at most.
  std::string text = "[";
  bool answered = false;
  bool full = false;
  auto add = [&](std::string_view answer) {
    if (answered) text += ',';
    text += answer;
    answered = true;
  };
  for (const auto& message : messages) {
    if (!message) {
      add(util::DumpJson(message.error()));
    } else if (message->kind != jsonrpc::Message::Kind::kRequest) {
      // Nothing is added for a notification or a response, so a batch of these alone ends in a
      // 202.
      if (!full) server_->Handle(*message, meta);
    } else if (full) {
      add(util::DumpJson(jsonrpc::ErrorResponse(message->id, jsonrpc::kTransportError,
                                                "not run: the batch's answer is full; send this request again")));
    } else if (std::string answer = util::DumpJson(*server_->Handle(*message, meta));
               text.size() + answer.size() + 2 <= kMaxBatchAnswerBytes) {
      // The two spare bytes in the test are for a comma before the answer and the closing bracket.
      add(answer);
    } else {
      full = true;
      add(util::DumpJson(jsonrpc::ErrorResponse(message->id, jsonrpc::kTransportError,
                                                "answer too large for a batch (over " +
                                                    std::to_string(kMaxBatchAnswerBytes) +
                                                    " bytes): send this request alone")));
    }
  }
  if (!answered) return c.SetStatus(202);
  text += ']';
  c.JSONText(200, std::move(text));
}

// Creates a session and answers with its id in a header. The server's answer is made before the
// lock is taken, and the session is stored once there is room, so a refused client leaves nothing
// in the table.
void StreamableHTTPHandler::Initialize(http::Context& c, const jsonrpc::Message& message) {
  if (message.kind != jsonrpc::Message::Kind::kRequest) {
    return streamable_http_cc::Refuse(c, 400, "invalid request: initialize must be a request",
                                      jsonrpc::kInvalidRequest);
  }
  if (!c.Header(streamable_http_cc::kSessionHeader).empty()) {
    return streamable_http_cc::Refuse(c, 400, "bad request: initialize opens a session and must not name one");
  }
  util::Result<std::string> id = streamable_http_cc::NewSessionID();
  if (!id)
    return streamable_http_cc::Refuse(c, 500, "cannot make a session id: " + id.error().message(),
                                      jsonrpc::kInternalError);
  // Handle gives an answer to any request, and the kind was checked above, so the value can be
  // dereferenced below.
  std::optional<util::Json> answer = server_->Handle(message, RequestMeta{c.RequestContext(), &c});
  auto session = std::make_shared<Session>();
  session->owner = streamable_http_cc::RequestUser(c);
  if (auto result = answer->find("result"); result != answer->end() && result->is_object()) {
    // Keeps the version the server settled on, which can differ from the one the client asked for;
    // Post reads it to decide whether batches are allowed.
    session->protocol_version = result->value("protocolVersion", "");
  }
  {
    // Expired sessions go first, so that a live one is ended only if there is still no room.
    // Making room and inserting share one lock; otherwise two clients could both take the last
    // place.
    std::lock_guard lock(mu_);
    session->last_used = std::chrono::steady_clock::now();
    ExpireIdleSessions(session->last_used);
    if (!MakeRoomFor(session->owner, session->last_used)) {
      return streamable_http_cc::Refuse(c, 503, "service unavailable: too many open sessions");
    }
    sessions_[*id] = std::move(session);
  }
  c.SetHeader(streamable_http_cc::kSessionHeader, *id);
  c.JSON(200, *answer);
}

void StreamableHTTPHandler::OpenStream(http::Context& c) {
  if (!streamable_http_cc::Accepts(c, "text/event-stream")) {
    return streamable_http_cc::Refuse(c, 406, "not acceptable: the client must accept text/event-stream");
  }
  std::shared_ptr<Session> session = RequireSession(c);
  if (!session) return;
  std::shared_ptr<http::SSE> stream;
  {
    // The test for an open stream and the storing of the new one share one lock, so two
    // simultaneous GETs cannot both succeed; the second gets the 409.
    std::lock_guard lock(mu_);
    if (Streaming(*session)) {
      return streamable_http_cc::Refuse(c, 409, "conflict: the session's event stream is already open");
    }
    // Sessions without an owner share one limit on streams: with a limit of 4, a fifth stream is
    // refused while four are open. Closed streams do not count.
    if (session->owner.empty() && static_cast<size_t>(std::ranges::count_if(sessions_, [](const auto& entry) {
                                    return entry.second->owner.empty() && Streaming(*entry.second);
                                  })) >= options_.max_anonymous_streams) {
      return streamable_http_cc::Refuse(c, 429, "too many requests: too many open streams without identity");
    }
    stream = http::SSE::NewSSE(c);
    session->stream = stream;
  }
  // The stream counts in the share of its session's user, as that user's
  // other event streams do.
  if (!session->owner.empty()) c.Set("uid", session->owner);
  // A weak pointer keeps the callback from prolonging the life of a session that has been removed
  // from the table.
  std::weak_ptr<Session> weak = session;
  stream->Stream([this, weak, stream] {
    std::lock_guard lock(mu_);
    // The slot is cleared only if it still holds this stream. Once this one is closed, another GET
    // may have stored its own, and clearing it blindly would drop that one.
    if (auto s = weak.lock(); s && s->stream == stream) s->stream.reset();
  });
}

void StreamableHTTPHandler::EndSession(http::Context& c) {
  std::shared_ptr<Session> session = RequireSession(c);
  if (!session) return;
  // RequireSession has released mu_ by now, so it is taken again. If another thread removed the
  // session in between, the erase finds nothing and does no harm; the local pointer keeps the
  // session valid for closing its stream after the erase.
  std::lock_guard lock(mu_);
  sessions_.erase(c.Header(streamable_http_cc::kSessionHeader));
  if (session->stream) session->stream->Close();
  c.SetStatus(204);
}

}  // namespace mcpserver
