#pragma once

#include <string>
#include <string_view>

namespace logging {

// Makes outside text safe for one log line: invalid UTF-8 becomes U+FFFD and
// every control character (C0, DEL and C1) becomes a visible escape ("\n",
// "\r", "\t", "\x1b", "\u009b"), so a value cannot start a line, forge a
// frame or steer a terminal.
std::string EscapeControls(std::string_view text);

}  // namespace logging
