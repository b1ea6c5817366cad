#include "http/middleware/host_check.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "http/address.h"
#include "http/response.h"
#include "logging/eventlog.h"
#include "logging/main_logger.h"
#include "util/text.h"

namespace http::middleware {
namespace {
namespace host_check_cc {

constexpr size_t kMaxHostBytes = 255;
// Names logged as refused at most; a flood of new names logs no more.
constexpr size_t kMaxLoggedNames = 256;
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNameChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
constexpr std::string_view kIPv6Chars = "0123456789abcdefABCDEF:.";

// True when `text` is not empty and holds only `chars`.
bool AllOf(std::string_view text, std::string_view chars) {
  return !text.empty() && text.find_first_not_of(chars) == std::string_view::npos;
}

// A name as the check compares it: lower-cased, and without the root's dot
// that may end a fully qualified name ("localhost." is localhost).
std::string NormalName(std::string_view name) {
  if (name.size() > 1 && name.ends_with('.')) name.remove_suffix(1);
  return util::ToLower(name);
}

// The host part of a Host header ("[::1]" of "[::1]:6678", "localhost" of
// "Localhost.:"), or "" when the header is not a host with an optional,
// possibly empty port: a name of letters, digits, '-', '_' and '.' (IPv4
// addresses among them) or a bracketed IPv6 address.
std::string HostOfHeader(std::string_view header) {
  std::string_view host = header;
  std::string_view after;
  const bool bracketed = header.starts_with('[');
  if (bracketed) {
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
    if (after.front() != ':') return "";
    if (!port.empty() && (port.size() > 5 || !AllOf(port, kDigits) || util::ParseInt(port) > 65535)) return "";
  }
  std::string normal = bracketed ? util::ToLower(host) : NormalName(host);
  return normal.size() > kMaxHostBytes ? "" : normal;
}

// Logs the first refusal of each host; a host is a name or bracketed address
// of HostOfHeader's characters only.
void LogRefusedOnce(const std::string& host) {
  static std::mutex mu;
  static std::set<std::string> logged;
  {
    std::lock_guard lock(mu);
    if (logged.size() >= kMaxLoggedNames || !logged.insert(host).second) return;
  }
  logging::eventlog::Warn(logging::GetInstance(), "拒绝未放行的 Host",
                          {"Host: " + host, "放行: 把它加入 ZEQ_MOVIE_GATEWAY_HOSTS (逗号分隔)"});
}

}  // namespace host_check_cc
}  // namespace

bool HostAllowed(std::string_view header, const std::vector<std::string>& allowed) {
  std::string host = host_check_cc::HostOfHeader(header);
  if (host.empty()) return false;
  if (ParseAddress(host) || IsLoopbackAddress(host)) return true;
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& name) { return host_check_cc::NormalName(name) == host; });
}

HandlerFunc HostCheck(std::vector<std::string> allowed) {
  return [allowed = std::move(allowed)](Context& c) {
    const size_t count = c.HeaderCount("Host");
    const std::string header = count == 1 ? c.Header("Host") : "";
    if (count == 1 && HostAllowed(header, allowed)) return;
    std::string host = count == 1 ? host_check_cc::HostOfHeader(header) : "";
    std::string named =
        count == 1 ? header.substr(0, host_check_cc::kMaxHostBytes) : std::to_string(count) + " Host headers";
    c.AttachError(util::Error("host not allowed: " + named));
    if (!host.empty()) host_check_cc::LogRefusedOnce(host);
    Error(c, 403, "forbidden: host not allowed");
    c.Abort();
  };
}

}  // namespace http::middleware
