#pragma once

#include <string>

#include "mcpserver/tool.h"
#include "util/context.h"
#include "util/error.h"

namespace mcpserver::business {

// The identity of one tool call, read from the HTTP request that carried
// it: the session never fixes the user.
struct RequestContext {
  std::string UserID;    // trimmed X-Wq-User-Id; never empty
  std::string DeviceID;  // trimmed X-Wq-Device-Id; may be empty
};

// Fails with "missing mcp tool request" without a request, "missing mcp
// request metadata" without its HTTP request and "not auth: missing
// X-Wq-User-Id" for an empty or blank user id. Ids follow the frame's
// identity rule: a user id that could reach outside the user's home (a
// slash, "..", control characters) or holds "%" fails with "not auth:
// invalid X-Wq-User-Id", a device id given so with "not auth: invalid
// X-Wq-Device-Id".
util::Result<RequestContext> NewRequestContext(const util::Context& ctx, const ToolRequest* request);

}  // namespace mcpserver::business
