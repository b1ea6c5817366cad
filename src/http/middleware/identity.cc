/*
 * Turns the gateway's identity headers into request keys, or ends the request with 401. The
 * handler UserAuth builds checks in a fixed order: the peer address, the skip list, repeated
 * headers, then the user id and the device id. Both keys are set only after the last check, so a
 * refusal here leaves neither of them behind.
 */
#include "http/middleware/identity.h"

#include "http/address.h"
#include "util/userpath.h"

namespace http::middleware {
namespace {
namespace identity_cc {

void Refuse(Context& c, std::string reason) {
  c.AttachError(util::Error(std::move(reason)));
  c.AbortWithStatus(401);
}

}  // namespace identity_cc
}  // namespace

std::string RepeatedIdentityHeader(const Context& c) {
  if (c.HeaderCount("X-Wq-User-Id") > 1) return "repeated user id header";
  if (c.HeaderCount("X-Wq-Device-Id") > 1) return "repeated device id header";
  return "";
}

bool ValidIdentity(const std::string& value) {
  return util::ValidateUserID(value).has_value() && value.find('%') == std::string::npos;
}

std::vector<AuthSkipPath> GetAuthSkipPaths() { return {{"/healthz", false}, {"/mcp", false}, {"/mcp/", true}}; }

// With the default list "/mcp/x" matches by the "/mcp/" prefix, while "/mcpx" matches no entry and
// goes on to the header checks.
bool ShouldSkipAuth(std::string_view path, const std::vector<AuthSkipPath>& skip) {
  for (const AuthSkipPath& entry : skip) {
    if (entry.matchPrefix ? path.starts_with(entry.path) : path == entry.path) return true;
  }
  return false;
}

HandlerFunc UserAuth(std::vector<std::string> trusted_peers, std::vector<AuthSkipPath> skip) {
  return [trusted = std::move(trusted_peers), skip = std::move(skip)](Context& c) {
    if (!IsLoopbackAddress(c.RemoteAddr()) && !ContainsAddress(trusted, c.RemoteAddr())) {
      identity_cc::Refuse(c, "untrusted peer " + c.RemoteAddr());
      return;
    }
    // Comes after the peer check, so even a skipped path needs a loopback or listed peer. The
    // request goes on with no "uid" set here.
    if (ShouldSkipAuth(c.Path(), skip)) return;
    if (std::string repeated = RepeatedIdentityHeader(c); !repeated.empty())
      return identity_cc::Refuse(c, std::move(repeated));
    std::string uid = c.Header("X-Wq-User-Id");
    if (uid.empty()) return identity_cc::Refuse(c, "missing user id");
    if (!ValidIdentity(uid)) return identity_cc::Refuse(c, "invalid user id");
    std::string device = c.Header("X-Wq-Device-Id");
    if (device.empty()) return identity_cc::Refuse(c, "missing device id");
    if (!ValidIdentity(device)) return identity_cc::Refuse(c, "invalid device id");
    c.Set("uid", std::move(uid));
    c.Set("deviceId", std::move(device));
  };
}

}  // namespace http::middleware
