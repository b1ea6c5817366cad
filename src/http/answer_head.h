#pragma once

#include <boost/beast/http/message.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "http/answer.h"

namespace http {

// How the body after a head is delimited.
enum class BodyFraming {
  kLength,   // Content-Length
  kChunked,  // Transfer-Encoding: chunked
  kClose,    // the close of the connection (a stream to an HTTP/1.0 client)
};

// What the head says of the connection after the answer.
struct ConnectionFate {
  bool keep_alive = false;
  // An HTTP/1.0 client keeps the connection only when the answer says so.
  bool http10 = false;
  std::chrono::seconds timeout{0};
  size_t max_requests = 0;
};

// The one maker of answer heads, which Beast's serializer writes: the
// status, the answer's own fields that may go out (none with a line break,
// none that frames the body or speaks of the connection, which the server
// decides), the content type, the framing of a body of `length` bytes, and
// the connection's fate. Informational answers (1xx) are the status alone.
boost::beast::http::response_header<> AnswerHead(const Answer& answer, BodyFraming framing, uint64_t length,
                                                 const ConnectionFate& fate);

}  // namespace http
