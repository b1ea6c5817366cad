#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "http/body_shares.h"
#include "http/connection_host.h"
#include "http/framing.h"
#include "http/request.h"

namespace http {

// One request on a connection, from the first byte of its head to the end
// of its answer: all that the connection keeps of it, dropped at once when
// the next request begins.
struct Exchange {
  Request request;
  std::unique_ptr<RequestParser> parser;
  // The fields of the head counted so far, before the parser sees them.
  HeadFields fields;
  // The bytes of the head at the front of the buffer that the parser has
  // taken: a head that comes in pieces is fed on from there.
  size_t head_taken = 0;
  // The bytes of a head that did not come whole in one read, in the budget
  // with the bodies'.
  std::unique_ptr<BodyShares::Hold> head_held;
  LiveRoute route;
  // The user the request is for, "" without one.
  std::string owner;
  size_t body_limit = 0;
  bool keep_alive = true;
  bool http10 = false;
  // A HEAD request: its answer goes out without the body.
  bool head_only = false;
  // Bytes of the body may still come: the connection cannot carry another
  // request after the answer.
  bool body_unread = false;
  // The body's bytes in the budget, given back on the strand once the
  // handler is done with the request.
  std::unique_ptr<BodyShares::Hold> held;
};

}  // namespace http
