#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/context.h"
#include "util/error.h"

namespace http::client {

// A body that ended before the length the server announced.
inline constexpr util::ErrorId kErrUnexpectedEOF{"unexpected EOF"};
// A transfer that failed on its way: no connection, a connection reset, an
// answer that never came.
inline constexpr util::ErrorId kErrTransport{"transport failed"};
// An answer saying that the service cannot serve now (IsServiceUnavailable);
// callers that fail on such an answer give it this identity.
inline constexpr util::ErrorId kErrServiceUnavailable{"service unavailable"};
// A body longer than the request allows: announced so by Content-Length,
// or grown past it.
inline constexpr util::ErrorId kErrBodyTooLarge{"answer body too large"};
inline constexpr size_t kMaxBodyBytes = 32 << 20;

struct Header {
  std::string name;
  std::string value;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;
  std::string body;

  // The first value of the header, its name compared without case; "" when absent.
  std::string HeaderValue(std::string_view name) const;
};

// Takes the body piece by piece in place of Response::body, with the status
// and headers already in `head`; returning false aborts the transfer.
using BodySink = std::function<bool(const Response& head, std::string_view piece)>;

struct Request {
  std::string url;
  std::vector<Header> headers;
  // Called once the connection is up, right before the request goes out.
  std::function<void()> on_send;
  // An answer whose Content-Length is above this is refused before its
  // body is read. 0: kMaxBodyBytes for a body kept in Response::body, no
  // bound for a sink.
  size_t max_body_bytes = 0;
};

// A blocking HTTP client over libcurl with a whole-request timeout and
// verified TLS. Safe to share between threads: each call uses its own handle.
// ZEQ_MOVIE_CA_FILE, when set, names the only certificates trusted.
class Client {
 public:
  // A timeout of zero or less means none.
  explicit Client(std::chrono::milliseconds timeout);

  // One GET. Any status is a response; transport failures are errors naming
  // the request by scheme, host and path only (never its query). The timeout
  // fails with the deadline identity, a body cut short with kErrUnexpectedEOF,
  // any other failed transfer with kErrTransport, an announced length
  // past the request's bound or a body (as decoded) past kMaxBodyBytes with
  // kErrBodyTooLarge, and the end
  // of `ctx` aborts the transfer with the context's error.
  util::Result<Response> Get(const util::Context& ctx, const Request& request) const;
  // The same with the body handed to `sink` instead of Response::body; the
  // sink alone bounds its size.
  util::Result<Response> Get(const util::Context& ctx, const Request& request, const BodySink& sink) const;

  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace http::client
