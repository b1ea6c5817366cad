/*
 * Builds the caller's identity for a tool call from HTTP headers, checking from the outside in:
 * the request, its HTTP context, the user id and last the device id.
 */
#include "mcpserver/business/request_context.h"

#include "http/context.h"
#include "http/middleware/identity.h"
#include "util/text.h"

namespace mcpserver::business {

util::Result<RequestContext> NewRequestContext(const util::Context& ctx, const ToolRequest* request) {
  if (request == nullptr) return util::Fail("missing mcp tool request");
  const http::Context* http = request->meta.http;
  if (http == nullptr) return util::Fail("missing mcp request metadata");
  RequestContext rc;
  rc.UserID = std::string(util::TrimSpace(http->Header("X-Wq-User-Id")));
  rc.DeviceID = std::string(util::TrimSpace(http->Header("X-Wq-Device-Id")));
  if (rc.UserID.empty()) return util::Fail("not auth: missing X-Wq-User-Id");
  if (!http::middleware::ValidIdentity(rc.UserID)) return util::Fail("not auth: invalid X-Wq-User-Id");
  // A blank device id passes as empty; one that was given must satisfy the same identity rule as
  // the user id.
  if (!rc.DeviceID.empty() && !http::middleware::ValidIdentity(rc.DeviceID)) {
    return util::Fail("not auth: invalid X-Wq-Device-Id");
  }
  return rc;
}

}  // namespace mcpserver::business
