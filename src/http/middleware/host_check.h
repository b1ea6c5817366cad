#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace http::middleware {

// True when the host part of a Host header is an IP address (v4, or v6 in
// brackets), localhost, or one of the names in `allowed`, compared without
// regard to case; a name may end in one dot, and the port may be absent or
// empty. A header that is not a host with an optional port (control
// characters, bytes beyond ASCII, more than 255 bytes of host, a port that
// is not a number) is not.
bool HostAllowed(std::string_view header, const std::vector<std::string>& allowed);

// Against DNS rebinding: a web page whose name has come to resolve to this
// machine sends its own name as Host, while an address can never be such a
// name. A request with exactly one Host header that HostAllowed admits
// passes; any other ends with 403 "forbidden: host not allowed", before any
// route, and the request log names the host. The first refusal of each name
// is logged as a warning naming the setting that admits it.
HandlerFunc HostCheck(std::vector<std::string> allowed);

}  // namespace http::middleware
