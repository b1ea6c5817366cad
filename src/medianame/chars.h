#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace medianame {

// Length of a text in characters (code points) and in bytes. The parser's
// tests say which of the two they mean; these two helpers keep it explicit.
size_t CharLength(std::string_view text);
inline size_t ByteLength(std::string_view text) { return text.size(); }

bool IsHanRune(char32_t cp);
bool IsHangulRune(char32_t cp);
// Han, Hiragana, Katakana or Hangul by Unicode script.
bool IsCJKScriptRune(char32_t cp);
bool IsLatinLetterRune(char32_t cp);
// Unicode letter (general category L) and decimal digit (Nd).
bool IsLetterRune(char32_t cp);
bool IsDigitRune(char32_t cp);

bool ContainsHan(std::string_view text);
bool ContainsCJK(std::string_view text);
bool ContainsLatinLetter(std::string_view text);
size_t CountLatinLetters(std::string_view text);
bool ContainsLetter(std::string_view text);
bool ContainsDigit(std::string_view text);
// 0-9 only, as \d of the parser's patterns: a text without one fails them.
bool ContainsAsciiDigit(std::string_view text);
// The first position at or after `pos` of one of a few bytes, npos when there
// is none: find_first_of without a library call for every byte of the text.
inline size_t FindAnyByte(std::string_view text, std::string_view bytes, size_t pos = 0) {
  uint64_t set[4] = {};
  for (char b : bytes) set[static_cast<unsigned char>(b) >> 6] |= uint64_t{1} << (b & 63);
  for (; pos < text.size(); ++pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if ((set[c >> 6] >> (c & 63)) & 1) return pos;
  }
  return std::string_view::npos;
}
// Every byte of the text is ASCII.
inline bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}
inline bool StartsWithAsciiDigit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }
// The text is `least` to `most` ASCII digits and nothing else.
inline bool IsAsciiNumber(std::string_view text, size_t least, size_t most) {
  return text.size() >= least && text.size() <= most &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Most texts have no blank at either end, and two bytes at each end tell:
// the only ASCII white space is \t..\r and ' ', and every other White_Space
// rune is U+0085 or U+00A0 (C2 85, C2 A0), U+1680 (E1 9A 80), one of
// U+2000..U+200A, U+2028, U+2029, U+202F (E2 80 80..8A, A8, A9, AF), U+205F
// (E2 81 9F) or U+3000 (E3 80 80).
inline bool IsAsciiLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool IsAsciiBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool MayOpenBlank(std::string_view text) {
  const unsigned char a = static_cast<unsigned char>(text[0]);
  if (a < 0x80 || text.size() < 2) return IsAsciiBlank(a);
  const unsigned char b = static_cast<unsigned char>(text[1]);
  return (a == 0xC2 && (b == 0x85 || b == 0xA0)) || (a == 0xE1 && b == 0x9A) ||
         (a == 0xE2 && (b == 0x80 || b == 0x81)) || (a == 0xE3 && b == 0x80);
}
inline bool MayCloseBlank(std::string_view text) {
  const unsigned char z = static_cast<unsigned char>(text.back());
  if (z < 0x80 || text.size() < 2) return IsAsciiBlank(z);
  const unsigned char y = static_cast<unsigned char>(text[text.size() - 2]);
  return (y == 0xC2 && (z == 0x85 || z == 0xA0)) || (y == 0x9A && z == 0x80) ||
         (y == 0x80 && (z <= 0x8A || z == 0xA8 || z == 0xA9 || z == 0xAF)) || (y == 0x81 && z == 0x9F);
}
// Trim for a text that may have a blank at an end.
std::string_view TrimBlankEnds(std::string_view text);

// White space trimmed (Unicode White_Space) and Unicode lower/upper case.
inline std::string_view Trim(std::string_view text) {
  if (text.empty()) return text;
  // Printable ASCII at both ends is the common case.
  const unsigned char a = static_cast<unsigned char>(text.front());
  const unsigned char z = static_cast<unsigned char>(text.back());
  if (a > ' ' && a < 0x80 && z > ' ' && z < 0x80) return text;
  if (!MayOpenBlank(text) && !MayCloseBlank(text)) return text;
  return TrimBlankEnds(text);
}
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);

// Lower(text) without a copy on the heap for the common case: a text of up
// to 64 bytes of ASCII and CJK characters is lowered into the object itself.
class LoweredText {
 public:
  explicit LoweredText(std::string_view text);
  LoweredText(const LoweredText&) = delete;
  LoweredText& operator=(const LoweredText&) = delete;

  std::string_view view() const { return view_; }

 private:
  char buffer_[64];
  std::string owned_;
  std::string_view view_;
};

// The ASCII capital letters lowered, every other byte as it is.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text is one of the words, as it stands.
bool IsOneOf(std::string_view text, std::span<const std::string_view> words);

// Lower(text) is one of the words, which are written in lower case; a text
// of ASCII and CJK characters is compared in place, without a lowered copy.
bool LowerIsOneOf(std::string_view text, std::span<const std::string_view> words);
inline bool LowerIsOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  return LowerIsOneOf(text, std::span<const std::string_view>(words.begin(), words.size()));
}
// Lower(text) holds the word, which is written in lower case.
bool LowerContains(std::string_view text, std::string_view word);

// First and last code point of a text, 0 for an empty text.
char32_t FirstRune(std::string_view text);
char32_t LastRune(std::string_view text);

// The decimal value of a text that is a whole number fitting an int; 0 for
// anything else (the parser's "not a number").
int Atoi(std::string_view text);
// As Atoi, but tells a failed parse apart.
bool ParseWhole(std::string_view text, int* value);

}  // namespace medianame
