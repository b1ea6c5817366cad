#pragma once

namespace app::testing {

// The request with which an MCP client opens its session.
inline constexpr char kMcpInitialize[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

}  // namespace app::testing
