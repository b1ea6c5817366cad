#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/body_shares.h"
#include "http/connection_host.h"
#include "http/request.h"
#include "http/route_table.h"
#include "http/router_group.h"
#include "http/server_options.h"
#include "http/stream_slots.h"
#include "util/context.h"
#include "util/error.h"

namespace http {

// The HTTP engine: route groups and middleware over Boost.Beast, which
// parses HTTP strictly; the engine owns the connections (asynchronous, with
// deadlines for the head and the body, TCP_NODELAY), the checks of a head
// before its body is read, the body budget and the stream cap.
// Registrations go to a staging table; Publish makes everything registered
// so far visible in one step, so a server that already answers sees either
// the old routing or the new one, never a half-built one.
class Engine : private ConnectionHost {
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
  struct Loop;

  // The connections' side of the engine.
  const ServerOptions& Options() const override { return options_; }
  LiveRoute Route(const Request& req) const override;
  bool CheckHead(const LiveRoute& route, const Request& req, Answer& refusal, std::string& owner) override;
  void Dispatch(const LiveRoute& route, const Request& req, std::function<bool()> client_gone, Answer& out) override;
  BodyShares& Bodies() override { return bodies_; }
  StreamSlots& Streams() override { return streams_; }
  HandlerTurns& Handlers() override;
  bool ShedPartialHead(const Session* keeping) override;
  void Forget(Session* session) override;

  // A context of the request set at the start of its route's chain.
  Context RoutedContext(const LiveRoute& route, const Request& req) const;
  std::shared_ptr<const RouteTable> Live() const;
  // Accepts connections until the listener closes.
  void Accept();
  // Serves an accepted connection, unless its peer holds all it may or the
  // table is full of connections at work.
  void Admit(boost::asio::ip::tcp::socket socket);
  // Acts on the connections' deadlines until the loop stops.
  void Sweep();

  ServerOptions options_;
  // options_.max_connections within the descriptors the process may open.
  size_t max_connections_;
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
