/*
 * Classifies a request by its Origin header and lets it pass, refuses it or adds the cross-origin
 * headers. The handler owns its copy of the allowed list.
 */
#include "http/middleware/cors.h"

#include <algorithm>

namespace http::middleware {

OriginKind KindOfOrigin(const Context& c, const std::vector<std::string>& allowed_origins) {
  std::string origin = c.Header("Origin");
  if (origin.empty()) return OriginKind::kNone;
  std::string host = c.Header("Host");
  if (!host.empty() && (origin == "http://" + host || origin == "https://" + host)) return OriginKind::kSame;
  if (std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end()) {
    return OriginKind::kListed;
  }
  return OriginKind::kForeign;
}

HandlerFunc CORS(std::vector<std::string> allowed_origins) {
  return [allowed = std::move(allowed_origins)](Context& c) {
    OriginKind kind = KindOfOrigin(c, allowed);
    if (kind == OriginKind::kNone || kind == OriginKind::kSame) return;
    if (kind == OriginKind::kForeign) {
      c.AbortWithStatus(403);
      return;
    }
    // Names the origin itself because browsers reject "*" for requests with credentials; Vary then
    // keeps caches from reusing the answer for another origin.
    c.SetHeader("Access-Control-Allow-Origin", c.Header("Origin"));
    c.SetHeader("Access-Control-Allow-Credentials", "true");
    c.SetHeader("Vary", "Origin");
    if (c.Method() == "OPTIONS") {
      c.SetHeader("Access-Control-Allow-Headers", kCORSAllowedHeaders);
      c.AbortWithStatus(204);
    }
  };
}

}  // namespace http::middleware
