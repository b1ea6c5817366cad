#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http/connection.h"
#include "http/route_table.h"
#include "http/router_group.h"
#include "http/stream_slots.h"
#include "util/byte_budget.h"
#include "util/context.h"
#include "util/error.h"

namespace http {

struct ServerOptions {
  // Connection threads at most; event streams each hold one.
  size_t max_connections = 512;
  // Connections that may wait for a thread; beyond them a new connection
  // gets 503 and is closed.
  size_t max_waiting_connections = 512;
  // Open event streams of every kind together, beyond which a stream is
  // answered 503; 0 is half of max_connections.
  size_t max_streams = 0;
  // Open event streams of one user (the request key "uid"), beyond which
  // that user's next stream is answered 429; streams of requests without
  // a user count against max_streams only.
  size_t max_streams_per_user = 16;
  // The whole request head must arrive within this.
  std::chrono::seconds head_timeout{10};
  std::chrono::seconds read_timeout{30};
  std::chrono::seconds write_timeout{30};
  std::chrono::seconds keep_alive_timeout{CPPHTTPLIB_KEEPALIVE_TIMEOUT_SECOND};
  // Requests on one connection, after which the server closes it. A client
  // keeps its connection for a whole session: closing it every few requests
  // costs a new connection and a new thread each time.
  size_t keep_alive_max_requests = 10'000;
  // Request bodies of the routes that name no limit of their own
  // (RouterGroup::WithBodyLimit), counted as they arrive whatever the
  // framing; a larger body is answered 413 before it is read, and the
  // connection closed.
  size_t max_body_bytes = 64 << 10;
  // The bytes of request bodies all requests together hold at once while
  // they are read, parsed and handled; a body that would pass them is
  // answered 503 and the connection closed.
  size_t max_held_body_bytes = 16 << 20;
  // Peers whose forwarding headers give the client address.
  std::vector<std::string> trusted_proxies{"127.0.0.1"};
};

// The HTTP engine: route groups and middleware over cpp-httplib, which
// parses HTTP; the engine owns the connections (TCP_NODELAY, the head
// deadline, the body limit, header values as sent) and the stream cap.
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
  // The body limit of the route the request goes to.
  size_t BodyLimit(const httplib::Request& req) const;
  // Before the body is read: refuses an announced oversize body.
  httplib::Server::HandlerResponse PreRoute(const httplib::Request& req, httplib::Response& res);
  // Reads the body that the library leaves on the connection within the
  // limit, then dispatches.
  void DispatchWithUnreadBody(const httplib::Request& req, httplib::Response& res);
  // Reads the body within the limit, then dispatches.
  void DispatchWithBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void Dispatch(const httplib::Request& req, httplib::Response& res);
  void WriteResponse(Context& c, httplib::Response& res);
  std::shared_ptr<const RouteTable> Live() const;

  // Serves each accepted socket through a Connection of ours.
  class Server : public httplib::Server {
   public:
    explicit Server(const ServerOptions& options) : options_(options) {}
    socket_t ListeningSocket() const { return svr_sock_; }

   private:
    bool process_and_close_socket(socket_t sock) override;
    const ServerOptions& options_;
  };

  ServerOptions options_;
  Server server_;
  StreamSlots streams_;
  util::ByteBudget bodies_;
  util::CancellableContext serving_;
  std::string bound_;

  mutable std::mutex mu_;
  HandlersChain root_handlers_;
  HandlerFunc no_route_;
  RouteTable staging_;
  std::shared_ptr<const RouteTable> live_;
};

}  // namespace http
