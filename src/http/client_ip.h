#pragma once

#include <string>
#include <vector>

#include "http/request.h"

namespace http {

// The client address of a request. Only when the direct peer is one of the
// trusted proxies are X-Forwarded-For (read from the right, skipping trusted
// hops) and then X-Real-IP believed; otherwise the peer itself.
std::string ResolveClientIP(const Request& req, const std::vector<std::string>& trusted_proxies);

}  // namespace http
