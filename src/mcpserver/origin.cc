/*
 * Decides from the text alone whether an origin names this machine: no name is resolved, and the
 * host must match exactly.
 */
#include "mcpserver/origin.h"

#include <algorithm>
#include <cctype>

namespace mcpserver {

bool IsLoopbackOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  std::string_view host = rest;
  std::string_view port;
  // A colon with a "]" after it belongs to an IPv6 literal: "[::1]" stays whole, while
  // "[::1]:8080" splits into "[::1]" and "8080".
  if (size_t colon = rest.rfind(':');
      colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char ch) { return std::isdigit(ch); })) {
      return false;
    }
  }
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace mcpserver
