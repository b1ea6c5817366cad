#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/body_shares.h"
#include "http/request.h"
#include "http/route_table.h"
#include "http/router_group.h"
#include "http/stream_slots.h"
#include "util/context.h"
#include "util/error.h"

namespace http {

struct Answer;
class Session;

struct ServerOptions {
  // Open connections at most; beyond them a new connection gets 503 and is
  // closed. A connection holds a socket and a small buffer, no thread.
  size_t max_connections = 8192;
  // Open event streams of every kind together, beyond which a stream is
  // answered 503; 0 is half of max_connections.
  size_t max_streams = 0;
  // Open event streams of one user (the request key "uid"), beyond which
  // that user's next stream is answered 429; streams of requests without
  // a user count against max_streams only.
  size_t max_streams_per_user = 16;
  // The whole request head must arrive within this, and fit in max_head_bytes.
  std::chrono::seconds head_timeout{10};
  size_t max_head_bytes = 64 << 10;
  // The whole body must arrive within body_timeout plus the time its bound
  // takes at min_body_rate bytes a second.
  std::chrono::seconds body_timeout{10};
  size_t min_body_rate = 1 << 20;
  // Each piece of an answer must be taken by the client within this.
  std::chrono::seconds write_timeout{30};
  std::chrono::seconds keep_alive_timeout{5};
  // Requests on one connection, after which the server closes it.
  size_t keep_alive_max_requests = 10'000;
  // Request bodies of the routes that name no limit of their own
  // (RouterGroup::WithBodyLimit), counted as they arrive whatever the
  // framing; a larger body is answered 413 before it is read, and the
  // connection closed. A method that takes no body (GET, HEAD, OPTIONS)
  // takes at most max_head_bytes of one.
  size_t max_body_bytes = 64 << 10;
  // The bytes of request bodies all requests together hold at once while
  // they are read, parsed and handled, and those of one user (or of all
  // requests without one); a body that would pass them is answered 503 and
  // the connection closed.
  size_t max_held_body_bytes = 16 << 20;
  size_t max_held_body_bytes_per_user = 4 << 20;
  // Threads that read and write the connections (one is plenty: they only
  // move bytes), and threads that run the handlers, taking turns between
  // users.
  size_t io_threads = 1;
  size_t handler_threads = 32;
  // Peers whose forwarding headers give the client address.
  std::vector<std::string> trusted_proxies{"127.0.0.1"};
};

// The HTTP engine: route groups and middleware over Boost.Beast, which
// parses HTTP strictly; the engine owns the connections (asynchronous, with
// deadlines for the head and the body, TCP_NODELAY), the checks of a head
// before its body is read, the body budget and the stream cap.
// Registrations go to a staging table; Publish makes everything registered
// so far visible in one step, so a server that already answers sees either
// the old routing or the new one, never a half-built one.
class Engine {
 public:
  explicit Engine(ServerOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Adds middleware to the root chain: routes registered afterwards and
  // requests that match no route run behind it.
  void Use(HandlerFunc middleware);
  RouterGroup Group(const std::string& relative, HandlersChain middleware = {});
  RouterGroup Root();
  // The last handler of requests that match no route, behind the root
  // chain; an empty one is the plain "404 page not found". Takes effect at
  // the next Publish.
  void NoRoute(HandlerFunc handler);
  void Publish();

  // Binds the listener (port 0 picks a free port) and returns the port.
  util::Result<int> Bind(const std::string& host, int port);
  // Serves on the bound listener until Stop or a failure.
  util::Status Listen();
  // Bind and Listen; host and port stay apart so that an IPv6 host works.
  util::Status Serve(const std::string& host, int port);
  void Stop();

  // Registration entry of RouterGroup; a `body_limit` of 0 is
  // max_body_bytes.
  void AddRoute(const std::string& method, const std::string& pattern, HandlersChain chain, size_t body_limit);

 private:
  friend class Session;
  struct Loop;

  // The body limit of the route the request goes to.
  size_t BodyLimit(const Request& req) const;
  // The route of the request in `table` (HEAD goes where GET goes), and a
  // context of the request set at the start of its chain.
  static std::optional<RouteTable::Match> Route(const RouteTable& table, const Request& req);
  Context RoutedContext(const RouteTable& table, const Request& req) const;
  // Runs the chain of the request up to its route's handler, on the head
  // alone; false with the answer when a check refused it. `owner` is the
  // user the request is for, "" without one.
  bool CheckHead(const Request& req, Answer& refusal, std::string& owner);
  // Runs the chain with the whole request.
  void Dispatch(const Request& req, std::function<bool()> client_gone, Answer& out);
  std::shared_ptr<const RouteTable> Live() const;
  // Accepts connections until the listener closes.
  void Accept();
  // Acts on the connections' deadlines until the loop stops.
  void Sweep();
  // A session that has ended leaves the count of open connections.
  void Forget(Session* session);

  ServerOptions options_;
  StreamSlots streams_;
  BodyShares bodies_;
  util::CancellableContext serving_;
  std::string bound_;
  std::unique_ptr<Loop> loop_;

  mutable std::mutex mu_;
  HandlersChain root_handlers_;
  HandlerFunc no_route_;
  RouteTable staging_;
  std::shared_ptr<const RouteTable> live_;
};

}  // namespace http
