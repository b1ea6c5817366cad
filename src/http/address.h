#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace http {

// "host:port", with an IPv6 literal put in brackets ("[::1]:6678").
std::string FormatHostPort(std::string_view host, int port);

// 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopbackAddress(std::string_view address);
// True when both texts are addresses and name the same one (an IPv4-mapped
// IPv6 address equals its IPv4 form).
bool SameAddress(std::string_view a, std::string_view b);
bool ContainsAddress(const std::vector<std::string>& list, std::string_view address);

}  // namespace http
