#pragma once

#include <string>
#include <string_view>
#include <type_traits>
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

// Calls f(text, start, end) on each token of Tokenize(text) in turn, without
// building the list, until f returns false. The text of a joined token lives
// only during the call.
using TokenVisitor = bool (*)(void* state, std::string_view token, int start, int end);
void ForEachToken(std::string_view text, TokenVisitor visit, void* state);
template <typename F>
void ForEachToken(std::string_view text, F&& f) {
  ForEachToken(
      text,
      [](void* state, std::string_view token, int start, int end) {
        return (*static_cast<std::remove_reference_t<F>*>(state))(token, start, end);
      },
      &f);
}

// The tokens of a text, trimmed, joined by single blanks.
std::string NormalizeTitle(std::string_view text);

}  // namespace medianame::tokenize
