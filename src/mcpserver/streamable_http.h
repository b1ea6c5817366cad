#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/context.h"
#include "http/sse.h"
#include "mcpserver/server.h"

namespace mcpserver {

// The body of one POST: a message, or a batch of them, with the arguments
// of its tool calls.
inline constexpr size_t kMaxMessageBodyBytes = 1 << 20;
// A batch holds at most this many messages, and its answer at most this
// many bytes: a request whose answer would go past it is answered with an
// error instead, and the batch's later messages are not run.
inline constexpr size_t kMaxBatchMessages = 32;
inline constexpr size_t kMaxBatchAnswerBytes = 1 << 20;

struct TransportOptions {
  // Browser origins admitted besides the service's own host.
  std::vector<std::string> allowed_origins;
  // A session unused for this long ends; its id is then unknown.
  std::chrono::steady_clock::duration session_idle = std::chrono::minutes(30);
  // Open sessions at most. A full table makes room by ending a session
  // without an open stream and unused for `session_floor`, of the owner who
  // holds the most sessions (the least recently used of them); when there
  // is none, initialize is answered 503.
  size_t max_sessions = 1000;
  // Sessions are counted by the identity of the initialize that opened
  // them: each user holds this many, and requests without identity share
  // a bucket of their own. A full bucket makes room by ending its own least
  // recently used session without an open stream; when every one has a
  // stream, initialize is answered 503.
  size_t max_sessions_per_user = 32;
  size_t max_anonymous_sessions = 100;
  // A session used within this long is never ended for another owner's.
  std::chrono::steady_clock::duration session_floor = std::chrono::seconds(10);
  // Open event streams of sessions without identity; more are answered 429,
  // so that their bucket always keeps sessions it can end.
  size_t max_anonymous_streams = 16;
};

// The streamable HTTP transport of one MCP server, stateful: initialize
// opens a session whose id (Mcp-Session-Id) every later request carries,
// held in memory until the client ends it with DELETE or it stays unused
// for the idle time. POST carries JSON-RPC messages (a batch only on
// sessions older than 2025-06-18) and is answered with JSON, or 202 when it
// holds no request; GET opens the session's event stream for messages of
// the server, one at a time per session, ending with the session; other
// methods get 405. A request from a browser origin that is neither the
// request's own host nor admitted is refused with 403; an admitted one gets
// the CORS headers, and its preflight (OPTIONS) 204. A request that
// repeats X-Wq-User-Id or X-Wq-Device-Id is refused with 401. No request is
// refused for lack of identity on a session opened without one. A session
// opened with an identity belongs to that user: a request that does not
// name that user on it, one without identity included, is answered 404, as
// for an unknown session, and changes nothing.
class StreamableHTTPHandler {
 public:
  StreamableHTTPHandler(std::shared_ptr<const Server> server, TransportOptions options);
  ~StreamableHTTPHandler();

  void Serve(http::Context& c);

 private:
  struct Session {
    std::string owner;  // the user of the initialize; "" without identity
    std::string protocol_version;
    std::chrono::steady_clock::time_point last_used;
    std::shared_ptr<http::SSE> stream;
  };
  static bool Streaming(const Session& session);

  void Post(http::Context& c);
  // Runs the messages of one batch in order and answers them within the
  // batch's bound.
  void AnswerBatch(http::Context& c, const std::vector<std::expected<jsonrpc::Message, util::Json>>& messages);
  void OpenStream(http::Context& c);
  void EndSession(http::Context& c);
  // The session the request names; answers the failure itself (400 without
  // a session id, 404 for an unknown one) and gives null then.
  std::shared_ptr<Session> RequireSession(http::Context& c);
  // Answers initialize, which must come alone and without a session.
  void Initialize(http::Context& c, const jsonrpc::Message& message);

  // Ends the sessions unused for the idle time; mu_ is held.
  void ExpireIdleSessions(std::chrono::steady_clock::time_point now);
  // Makes room for one more session of `owner`, in its bucket and in the
  // table; false when there is no session it may end. mu_ is held.
  bool MakeRoomFor(const std::string& owner, std::chrono::steady_clock::time_point now);
  // Ends the least recently used session of `owner` without an open
  // stream; false when there is none. mu_ is held.
  bool EndOwnLeastRecentlyUsed(const std::string& owner);
  // Ends, for another owner, a session without an open stream unused for
  // the floor, of the owner who holds the most; false when there is none.
  // mu_ is held.
  bool EndSessionOfLargestHolder(std::chrono::steady_clock::time_point now);
  void ReapIdleSessions(std::stop_token stop);

  std::shared_ptr<const Server> server_;
  const TransportOptions options_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::condition_variable_any reaper_wake_;
  std::jthread reaper_;
};

}  // namespace mcpserver
