/*
 * Compares folder paths by prefix, builds LIKE patterns from them and prepares optional strings
 * and URLs for log lines. The folder functions all go through NormalizeDirectoryPath, so "/a" and
 * "/a/" give the same result.
 */
#include "util/dirpath.h"

#include <cctype>

#include "util/text.h"

namespace util {

std::string NormalizeDirectoryPath(std::string_view dir) {
  if (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? "/" : std::string(dir);
}

std::string DirectoryPathWithSlash(std::string_view dir) {
  std::string normalized = NormalizeDirectoryPath(dir);
  // The root already is its own slash; a second one would make "//", which no normal path starts
  // with.
  if (normalized != "/") normalized.push_back('/');
  return normalized;
}

bool IsPathInDirectory(std::string_view path, std::string_view dir) {
  std::string normalized = NormalizeDirectoryPath(dir);
  if (path == normalized) return true;
  return path.starts_with(DirectoryPathWithSlash(normalized));
}

std::string BuildDirectoryFileLikePattern(std::string_view dir) {
  std::string out;
  for (char c : DirectoryPathWithSlash(dir)) {
    // Escapes LIKE's wildcards and the escape character itself: "/a_b" gives "/a\_b/%", which does
    // not match "/axb/c".
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

std::string FormatOptionalString(const std::optional<std::string>& value) {
  if (!value) return "<unchanged>";
  if (value->empty()) return "<empty>";
  return *value;
}

namespace {
namespace dirpath_cc {

bool IsSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

bool IsUnreservedPathChar(unsigned char c) {
  // "%" passes through, so an existing "%20" does not become "%2520".
  return std::isalnum(c) ||
         std::string_view("-._~!$&'()*+,;=:@/%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (IsUnreservedPathChar(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first, then low: a space, 0x20, becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace dirpath_cc
}  // namespace

std::string SafeURLForLog(std::string_view raw) {
  std::string_view url = TrimSpace(raw);
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return "<invalid>";
  }
  size_t colon = url.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    bool scheme = true;
    // Every character before the colon must fit a scheme. In "//host:80/x" the slashes do not, so
    // the colon is left to the port and nothing is cut.
    for (size_t i = 0; i < colon; ++i) scheme = scheme && dirpath_cc::IsSchemeChar(url[i], i == 0);
    if (scheme) url.remove_prefix(colon + 1);
  }
  if (!url.starts_with("//")) return "<invalid>";
  url.remove_prefix(2);
  size_t end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  // The last "@" ends the user information, so a password holding "@" is dropped whole:
  // "u:p@q@host" leaves "host".
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return "<invalid>";
  size_t query = rest.find_first_of("?#");
  return std::string(authority) + dirpath_cc::EscapePath(rest.substr(0, query));
}

}  // namespace util
