/*
 * Quotes text for messages by walking it rune by rune: printable runes are copied as they stand,
 * and the others become escapes.
 */
#include "mediameta/scraper/quote.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "util/utf8.h"

namespace mediameta::scraper {
namespace {
namespace quote_cc {

bool isPrintable(char32_t cp) {
  if (cp == ' ') return true;
  constexpr uint32_t kPrintable = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & kPrintable) != 0;
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (cp < 0x80) {
    out += fmt::format("\\x{:02x}", static_cast<uint32_t>(cp));
  } else if (cp < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<uint32_t>(cp));
  }
}

}  // namespace quote_cc
}  // namespace

std::string quoteText(std::string_view text) {
  std::string out = "\"";
  util::ForEachRune(text, [&](char32_t cp, size_t pos, size_t len) {
    // A replacement rune of length one marks an invalid byte, which is written raw, such as \xff.
    // A real U+FFFD takes three bytes and is copied as a symbol.
    if (cp == util::kReplacementChar && len == 1) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
    } else if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (quote_cc::isPrintable(cp)) {
      out.append(text, pos, len);
    } else {
      quote_cc::appendEscaped(out, cp);
    }
  });
  out += '"';
  return out;
}

std::string quoteTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    out += quoteText(texts[i]);
  }
  out += ']';
  return out;
}

}  // namespace mediameta::scraper
