#pragma once

#include <string>
#include <vector>

#include "http/context.h"

namespace http::middleware {

enum class OriginKind {
  kNone,     // no Origin header
  kSame,     // the request's own host under http or https
  kListed,   // one of the allowed origins, exactly
  kForeign,  // any other, another port of the same host among them
};

// What the request's Origin is to a service that admits `allowed_origins`.
OriginKind KindOfOrigin(const Context& c, const std::vector<std::string>& allowed_origins);

// Cross-origin requests with credentials from the listed exact origins.
// A request without Origin, or from its own host, passes unchanged; another
// origin that is not listed gets 403; a preflight (OPTIONS) from a listed
// origin is answered here with 204.
HandlerFunc CORS(std::vector<std::string> allowed_origins);

inline constexpr char kCORSAllowedHeaders[] = "Origin,Content-Type,Authorization,X-Wq-User-Id,X-Wq-Device-Id";

}  // namespace http::middleware
