#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One code point read from UTF-8. An invalid or truncated sequence reads as
// U+FFFD with a length of one byte, so a walk always advances.
struct Rune {
  char32_t cp;
  size_t len;
};

// The out-of-line part of DecodeRune, for a lead byte past ASCII.
Rune DecodeMultiByteRune(std::string_view s, size_t pos);

// The rune at byte `pos`, which must lie inside `s`.
inline Rune DecodeRune(std::string_view s, size_t pos) {
  unsigned char b0 = static_cast<unsigned char>(s[pos]);
  return b0 < 0x80 ? Rune{b0, 1} : DecodeMultiByteRune(s, pos);
}
void AppendRune(std::string& out, char32_t cp);

bool IsValidUtf8(std::string_view s);
// Each invalid byte becomes U+FFFD; valid text is returned unchanged.
std::string SanitizeUtf8(std::string_view s);

// Number of code points (an invalid byte counts as one).
size_t RuneCount(std::string_view s);

std::u32string ToUtf32(std::string_view s);
std::string FromUtf32(std::u32string_view s);

// Calls fn(cp, byte_offset, byte_length) for every code point.
template <typename Fn>
void ForEachRune(std::string_view s, Fn&& fn) {
  for (size_t pos = 0; pos < s.size();) {
    Rune r = DecodeRune(s, pos);
    fn(r.cp, pos, r.len);
    pos += r.len;
  }
}

}  // namespace util
