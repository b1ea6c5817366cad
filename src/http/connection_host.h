#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/answer.h"
#include "http/body_shares.h"
#include "http/handler_turns.h"
#include "http/request.h"
#include "http/route_table.h"
#include "http/server_options.h"
#include "http/stream_slots.h"

namespace http {

class Session;

// The route of one request in the routing it was read under: the table is
// kept for as long as the request is, so that a Publish meanwhile frees
// nothing the request still runs.
struct LiveRoute {
  std::shared_ptr<const RouteTable> table;
  std::optional<RouteTable::Match> match;
  // The body bound of the route.
  size_t body_limit = 0;
};

// What a connection needs of the server it belongs to: its bounds, the
// routing and the chains, the shares that all connections take from, and
// a word when the connection ends.
class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;

  virtual const ServerOptions& Options() const = 0;
  // The route of the request in the live routing (HEAD goes where GET goes).
  virtual LiveRoute Route(const Request& req) const = 0;
  // Runs the chain of the request up to its route's handler, on the head
  // alone; false with the answer when a check refused it. `owner` is the
  // user the request is for, "" without one.
  virtual bool CheckHead(const LiveRoute& route, const Request& req, Answer& refusal, std::string& owner) = 0;
  // Runs the chain with the whole request.
  virtual void Dispatch(const LiveRoute& route, const Request& req, std::function<bool()> client_gone, Answer& out) = 0;
  virtual BodyShares& Bodies() = 0;
  virtual StreamSlots& Streams() = 0;
  virtual HandlerTurns& Handlers() = 0;
  // Closes the connection other than `keeping` whose partial head has been
  // held longest, so that its bytes go back to the budget; false when none
  // holds one.
  virtual bool ShedPartialHead(const Session* keeping) = 0;
  // The connection has ended and leaves the count of open ones.
  virtual void Forget(Session* session) = 0;
};

}  // namespace http
