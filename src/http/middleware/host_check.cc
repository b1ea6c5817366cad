#include "http/middleware/host_check.h"

#include <algorithm>

#include "http/address.h"
#include "http/response.h"
#include "util/text.h"

namespace http::middleware {
namespace {

constexpr size_t kMaxHostBytes = 255;
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
constexpr std::string_view kIPv6Chars = "0123456789abcdefABCDEF:.";

// True when `text` is not empty and holds only `chars`.
bool AllOf(std::string_view text, std::string_view chars) {
  return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

// The host part of a Host header ("[::1]" of "[::1]:6678"), or "" when the
// header is not a host with an optional port: a name of letters, digits,
// '-', '_' and '.' (IPv4 addresses among them) or a bracketed IPv6 address.
std::string_view HostOfHeader(std::string_view header) {
  std::string_view host = header;
  std::string_view after;
  if (header.starts_with('[')) {
    size_t close = header.find(']');
    if (close == std::string_view::npos || !AllOf(header.substr(1, close - 1), kIPv6Chars)) return "";
    host = header.substr(0, close + 1);
    after = header.substr(close + 1);
  } else {
    size_t colon = header.find(':');
    if (colon != std::string_view::npos) {
      host = header.substr(0, colon);
      after = header.substr(colon);
    }
    if (!AllOf(host, kNameChars)) return "";
  }
  if (!after.empty()) {
    std::string_view port = after.substr(1);
    if (after.front() != ':' || port.size() > 5 || !AllOf(port, kDigits) || util::ParseInt(port) > 65535) return "";
  }
  if (host.size() > kMaxHostBytes) return "";
  return host;
}

}  // namespace

bool HostAllowed(std::string_view header, const std::vector<std::string>& allowed) {
  std::string host = util::ToLower(HostOfHeader(header));
  if (host.empty()) return false;
  if (IsLoopbackAddress(host)) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& name) { return util::ToLower(name) == host || SameAddress(name, host); });
}

HandlerFunc HostCheck(std::vector<std::string> allowed) {
  return [allowed = std::move(allowed)](Context& c) {
    if (c.HeaderCount("Host") == 1 && HostAllowed(c.Header("Host"), allowed)) return;
    Error(c, 403, "forbidden: host not allowed");
    c.Abort();
  };
}

}  // namespace http::middleware
