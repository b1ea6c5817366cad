#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// An address as 16 bytes of IPv6, IPv4 in its mapped form (::ffff:a.b.c.d).
using Address16 = std::array<unsigned char, 16>;
// The address a text names ("127.0.0.1", "::1", "[::1]"); none for a name.
std::optional<Address16> ParseAddress(std::string_view text);
bool IsMappedV4(const Address16& address);

// "host:port", with an IPv6 literal put in brackets ("[::1]:6678").
std::string FormatHostPort(std::string_view host, int port);

// The service's one rule of what is this machine's loopback: the name
// localhost, 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopbackAddress(std::string_view address);
// True when both texts are addresses and name the same one (an IPv4-mapped
// IPv6 address equals its IPv4 form).
bool SameAddress(std::string_view a, std::string_view b);
bool ContainsAddress(const std::vector<std::string>& list, std::string_view address);

}  // namespace http
