#include "http/middleware/cors.h"

#include <algorithm>

namespace http::middleware {

HandlerFunc CORS(std::vector<std::string> allowed_origins) {
  return [allowed = std::move(allowed_origins)](Context& c) {
    std::string origin = c.Header("Origin");
    std::string host = c.Header("Host");
    if (origin.empty() || origin == "http://" + host || origin == "https://" + host) return;
    if (std::find(allowed.begin(), allowed.end(), origin) == allowed.end()) {
      c.AbortWithStatus(403);
      return;
    }
    c.SetHeader("Access-Control-Allow-Origin", origin);
    c.SetHeader("Access-Control-Allow-Credentials", "true");
    c.SetHeader("Vary", "Origin");
    if (c.Method() == "OPTIONS") {
      c.SetHeader("Access-Control-Allow-Headers", kCORSAllowedHeaders);
      c.AbortWithStatus(204);
    }
  };
}

}  // namespace http::middleware
