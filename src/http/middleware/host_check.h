#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace http::middleware {

// True when the host part of a Host header names this machine's loopback
// (localhost, 127.0.0.0/8, [::1]) or one of `allowed` (names compared
// without regard to case, addresses as addresses); any port. A header that
// is not a host with an optional port (control characters, bytes beyond
// ASCII, more than 255 bytes of host, a port that is not a number) is not.
bool HostAllowed(std::string_view header, const std::vector<std::string>& allowed);

// Against DNS rebinding: a web page whose name has come to resolve to this
// machine sends its own name as Host. A request with exactly one Host header
// that HostAllowed admits passes; any other ends with 403 "forbidden: host
// not allowed", before any route.
HandlerFunc HostCheck(std::vector<std::string> allowed);

}  // namespace http::middleware
