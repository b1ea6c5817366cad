#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mediameta::scraper {

// The text in double quotes with backslash escapes for quotes, backslashes,
// control and other non-printable characters and invalid UTF-8 bytes.
std::string quoteText(std::string_view text);
// Each text quoted, separated by blanks, inside square brackets.
std::string quoteTexts(const std::vector<std::string>& texts);

}  // namespace mediameta::scraper
