#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/token.h"

namespace medianame::tokenize {

// True for the characters that end a token: white space, ASCII punctuation
// such as "." "-" "_" and brackets, and the CJK brackets and full-width marks.
bool IsSeparator(char32_t cp);

// The tokens of a text with byte offsets into it. A few two-word shapes stay
// one token: channel layouts (5.1), a leading day-month pair and episode
// ranges (01-12, S01E01-E02).
std::vector<model::Token> Tokenize(std::string_view text);

// The tokens of a text, trimmed, joined by single blanks.
std::string NormalizeTitle(std::string_view text);

}  // namespace medianame::tokenize
