/*
 * Picks the client address of a request, consulting the forwarding headers only after the direct
 * peer is found among the trusted proxies.
 */
#include "http/client_ip.h"

#include "http/address.h"
#include "util/text.h"

namespace http {
namespace {
namespace client_ip_cc {

bool IsAddress(std::string_view text) { return SameAddress(text, text); }

}  // namespace client_ip_cc
}  // namespace

std::string ResolveClientIP(const Request& req, const std::vector<std::string>& trusted_proxies) {
  const std::string& peer = req.remote_addr;
  if (!ContainsAddress(trusted_proxies, peer)) return peer;
  std::vector<std::string> hops = util::Split(req.HeaderValue("X-Forwarded-For"), ",");
  // With "a, b, c" standing for addresses and only c trusted, b is returned and a is never looked
  // at. A hop that is no address ends the walk, since nothing to its left can be relied on.
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    std::string hop(util::TrimSpace(*it));
    if (!client_ip_cc::IsAddress(hop)) break;
    if (!ContainsAddress(trusted_proxies, hop)) return hop;
  }
  std::string real(util::TrimSpace(req.HeaderValue("X-Real-IP")));
  if (client_ip_cc::IsAddress(real)) return real;
  return peer;
}

}  // namespace http
