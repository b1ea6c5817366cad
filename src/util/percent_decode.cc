/*
 * Works in one forward pass that never rereads its output, so "%2541" gives "%41".
 */
#include "util/percent_decode.h"

namespace util {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Keeps both digit reads inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i + 1]);
    int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step passes the "%".
    i += 2;
  }
  return out;
}

}  // namespace util
