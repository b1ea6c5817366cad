#pragma once

#include <string_view>

namespace mcpserver {

// True for an http or https origin whose host is localhost, 127.0.0.1 or
// [::1], with or without a port: a page served from this machine.
bool IsLoopbackOrigin(std::string_view origin);

}  // namespace mcpserver
