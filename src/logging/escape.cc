/*
 * Rewrites text rune by rune so that control characters show as visible escapes.
 */
#include "logging/escape.h"

#include <fmt/format.h>

#include "util/utf8.h"

namespace logging {

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  util::ForEachRune(text, [&](char32_t cp, size_t pos, size_t len) {
    // Tested before the C0 range, or a line feed would come out as \x0a.
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7f) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else if (cp >= 0x80 && cp < 0xa0) {
      // A genuine U+FFFD takes three bytes, so a length of 1 means an undecodable byte, which must
      // be replaced and not copied.
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else if (cp == util::kReplacementChar && len == 1) {
      util::AppendRune(out, util::kReplacementChar);
    } else {
      out.append(text.substr(pos, len));
    }
  });
  return out;
}

}  // namespace logging
