#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace http::middleware {

struct AuthSkipPath {
  std::string path;
  bool matchPrefix = false;
};

// "/healthz" and "/mcp" exactly, and every path below "/mcp/".
std::vector<AuthSkipPath> GetAuthSkipPaths();
bool ShouldSkipAuth(std::string_view path, const std::vector<AuthSkipPath>& skip);

// "repeated user id header" or "repeated device id header" when the request
// carries one of the identity headers more than once, else "".
std::string RepeatedIdentityHeader(const Context& c);
// An identity value as the gateway sends it: a valid user id that is not
// percent-encoded.
bool ValidIdentity(const std::string& value);

// Takes the platform gateway's identity headers X-Wq-User-Id and
// X-Wq-Device-Id into the request keys "uid" and "deviceId". Only loopback
// peers and the listed trusted peers are believed; any other peer, a missing
// or repeated header, or an invalid id ends the request with 401 and an
// empty body, the reason attached for the request log. Both ids are read as
// sent and must be valid user ids without "%". Skipped paths need no headers.
HandlerFunc UserAuth(std::vector<std::string> trusted_peers, std::vector<AuthSkipPath> skip = GetAuthSkipPaths());

}  // namespace http::middleware
