/*
 * Reads textual IP addresses into one 16-byte form, so that the loopback test and the comparisons
 * work on bytes and not on spelling. Names are not resolved.
 */
#include "http/address.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <optional>

namespace http {

std::optional<Address16> ParseAddress(std::string_view text) {
  // inet_pton would read a text with a NUL as far as the NUL only.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // A copy, because inet_pton needs a terminated string.
  std::string s(text);
  // Brackets are stripped only around some content, so "[]" stays as it is and fails to parse.
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  Address16 out{};
  in_addr v4;
  if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    out[10] = 0xff;
    out[11] = 0xff;
    std::memcpy(out.data() + 12, &v4, 4);
    return out;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out.data(), &v6, 16);
    return out;
  }
  return std::nullopt;
}

bool IsMappedV4(const Address16& a) {
  for (int i = 0; i < 10; ++i) {
    if (a[i] != 0) return false;
  }
  return a[10] == 0xff && a[11] == 0xff;
}

std::string FormatHostPort(std::string_view host, int port) {
  std::string out;
  if (host.find(':') != std::string_view::npos && !host.starts_with('[')) {
    out.append("[").append(host).append("]");
  } else {
    out.append(host);
  }
  return out + ":" + std::to_string(port);
}

bool IsLoopbackAddress(std::string_view address) {
  auto parsed = ParseAddress(address);
  // The name is compared exactly, without folding case.
  if (!parsed) return address == "localhost";
  const auto& a = *parsed;
  if (IsMappedV4(a)) return a[12] == 127;
  for (int i = 0; i < 15; ++i) {
    if (a[i] != 0) return false;
  }
  return a[15] == 1;
}

bool SameAddress(std::string_view a, std::string_view b) {
  auto pa = ParseAddress(a);
  auto pb = ParseAddress(b);
  // Texts that do not parse never match, not even two equal names.
  return pa && pb && *pa == *pb;
}

bool ContainsAddress(const std::vector<std::string>& list, std::string_view address) {
  for (const std::string& item : list) {
    if (SameAddress(item, address)) return true;
  }
  return false;
}

}  // namespace http
