#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// The value of a hexadecimal digit; -1 for any other character.
int HexDigit(char c);

// The text with each %XX escape of a URL part decoded once; nothing when an
// escape is broken (a "%" not followed by two hexadecimal digits).
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace util
