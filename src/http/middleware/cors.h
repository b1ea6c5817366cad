#pragma once

#include <string>
#include <vector>

#include "http/context.h"

namespace http::middleware {

// Cross-origin requests with credentials from the listed exact origins.
// A request without Origin, or from its own host, passes unchanged; another
// origin that is not listed gets 403; a preflight (OPTIONS) from a listed
// origin is answered here with 204.
HandlerFunc CORS(std::vector<std::string> allowed_origins);

inline constexpr char kCORSAllowedHeaders[] = "Origin,Content-Type,Authorization,X-Wq-User-Id,X-Wq-Device-Id";

}  // namespace http::middleware
