#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace http {

// The bounds and deadlines of a server's connections.
struct ServerOptions {
  // Open connections at most, and fewer when the descriptors the process
  // may open would not hold them beside its own files. With the table full
  // a new connection takes the place of the one that has waited longest
  // idle or in the middle of its head; without one it gets 503 and is
  // closed. A connection holds a socket and a small buffer, no thread.
  size_t max_connections = 8192;
  // Open connections of one peer address at most, beyond which its new
  // ones get 503; trusted_proxies are not bound by it.
  size_t max_connections_per_peer = 1024;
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
  // Header fields of one head at most; a head with more is answered 431
  // before it is parsed.
  size_t max_head_fields = 256;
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
  // requests without one), taken as the bytes arrive; a body that would pass
  // them is answered 503 and the connection closed. One user's share of the
  // whole is kept for users who hold little (BodyShares).
  size_t max_held_body_bytes = 16 << 20;
  size_t max_held_body_bytes_per_user = 4 << 20;
  // Threads that read and write the connections (one is plenty: they only
  // move bytes), and threads that run the handlers, taking turns between
  // users, of which one user's requests take a quarter at most.
  size_t io_threads = 1;
  size_t handler_threads = 32;
  // Requests of one user (or of all requests without one) waiting for a
  // handler thread at most; beyond them a request is answered 503.
  size_t max_waiting_per_user = 256;
  // Peers whose forwarding headers give the client address.
  std::vector<std::string> trusted_proxies{"127.0.0.1"};
};

}  // namespace http
