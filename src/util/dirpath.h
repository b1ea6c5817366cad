#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// Folder-prefix rules on home-relative paths. All tests are byte-exact and at
// a "/" boundary: "/ab" does not lie in "/a".

// Drops one trailing "/"; an empty result is "/".
std::string NormalizeDirectoryPath(std::string_view dir);
// The normalised folder with exactly one trailing "/".
std::string DirectoryPathWithSlash(std::string_view dir);
bool IsPathInDirectory(std::string_view path, std::string_view dir);
// SQL LIKE pattern (escape character "\") matching every path below `dir`.
std::string BuildDirectoryFileLikePattern(std::string_view dir);

// For log lines: "<unchanged>" when absent, "<empty>" when empty.
std::string FormatOptionalString(const std::optional<std::string>& value);

// Host (with port) and escaped path of a URL; scheme, user information, query
// and fragment are dropped so that no signed parameters reach a log.
// "<invalid>" when it does not parse or has no host.
std::string SafeURLForLog(std::string_view raw);

}  // namespace util
