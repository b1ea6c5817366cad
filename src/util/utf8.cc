/*
 * Turns UTF-8 bytes into code points and back, with one strict decoder beneath the functions that
 * read. They walk a string by the length each decoding returns. Validation and repair also use
 * that length to tell a bad byte (U+FFFD, length 1) from a genuine U+FFFD in the text (length 3).
 */
#include "util/utf8.h"

namespace util {

Rune DecodeMultiByteRune(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  if (left < need) return {kReplacementChar, 1};
  for (size_t i = 1; i < need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {kReplacementChar, 1};
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // The bit pattern alone is not enough: E0 80 80 gathers 0, below min 0x800; ED A0 80 gathers the
  // surrogate 0xD800; F4 90 80 80 gathers 0x110000, past the last code point.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacementChar, 1};
  return {cp, need};
}

void AppendRune(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six, 0x29, into the
    // next.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    Rune r = DecodeRune(s, pos);
    if (r.cp == kReplacementChar && r.len == 1) return false;
    pos += r.len;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  // A replaced byte grows from one byte to three, so the string may still grow past this.
  out.reserve(s.size() + 8);
  ForEachRune(s, [&](char32_t cp, size_t pos, size_t len) {
    if (cp == kReplacementChar && len == 1) {
      AppendRune(out, kReplacementChar);
    } else {
      out.append(s.substr(pos, len));
    }
  });
  return out;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) pos += DecodeRune(s, pos).len;
  return n;
}

std::u32string ToUtf32(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is always room enough.
  out.reserve(s.size());
  ForEachRune(s, [&](char32_t cp, size_t, size_t) { out.push_back(cp); });
  return out;
}

std::string FromUtf32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendRune(out, cp);
  return out;
}

}  // namespace util
