#pragma once

#include <functional>

#include "http/context.h"

namespace http::middleware {

// Writes one line per request to standard output once the chain has run:
// time, status, latency, client address, method, path and the errors
// attached to the request. Requests for which `skip` holds are left out.
HandlerFunc RequestLogger(std::function<bool(const Context&)> skip = {});

// The line itself, without the trailing line feed.
std::string FormatRequestLine(const Context& c, std::chrono::nanoseconds latency);

}  // namespace http::middleware
