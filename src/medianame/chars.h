#pragma once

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
inline bool StartsWithAsciiDigit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// White space trimmed (Unicode White_Space) and Unicode lower/upper case.
std::string_view Trim(std::string_view text);
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);

// First and last code point of a text, 0 for an empty text.
char32_t FirstRune(std::string_view text);
char32_t LastRune(std::string_view text);

// The decimal value of a text that is a whole number fitting an int; 0 for
// anything else (the parser's "not a number").
int Atoi(std::string_view text);
// As Atoi, but tells a failed parse apart.
bool ParseWhole(std::string_view text, int* value);

}  // namespace medianame
