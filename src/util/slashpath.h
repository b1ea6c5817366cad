#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace util {

// Lexical operations on slash-separated paths, independent of the file system.
// They differ from std::filesystem::path on trailing slashes and ".":
// Clean("") is ".", Base("/a/") is "a", Dir("a") is ".".
std::string CleanPath(std::string_view path);
std::string BasePath(std::string_view path);
std::string DirPath(std::string_view path);
// The extension of the last element, dot included; "" when it has none.
std::string ExtPath(std::string_view path);
// Joins the non-empty parts with "/" and cleans the result; "" when all are empty.
std::string JoinPath(std::initializer_list<std::string_view> parts);

}  // namespace util
