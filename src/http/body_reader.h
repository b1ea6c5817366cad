#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace http {

// Reads a request body from the connection by its framing, for the requests
// whose body the HTTP library leaves unread (it reads none for GET, HEAD and
// OPTIONS, nor a DELETE body without Content-Length), so that the limit
// holds whatever the method and the next request starts where it should.
enum class BodyRead {
  kDone,
  // Beyond the limit; reading stopped there.
  kTooLarge,
  // A framing that cannot be read (a transfer coding other than chunked, a
  // bad chunk line), or the connection ended or stalled inside the body.
  kBroken,
};

// Chunked framing when Transfer-Encoding is present, else Content-Length
// bytes, else no body. `out` holds the body when it is kDone.
BodyRead ReadBody(httplib::Stream& strm, const httplib::Headers& headers, size_t limit, std::string* out);

// True when the head announces a body (Content-Length or Transfer-Encoding).
bool HasBody(const httplib::Headers& headers);

}  // namespace http
