#include "medianame/chars.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/text.h"
#include "util/utf8.h"

namespace medianame {
namespace {
namespace chars_cc {

UScriptCode ScriptOf(char32_t cp) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode code = uscript_getScript(static_cast<UChar32>(cp), &err);
  return U_FAILURE(err) ? USCRIPT_INVALID_CODE : code;
}

template <typename Pred>
bool AnyRune(std::string_view text, Pred pred) {
  for (size_t pos = 0; pos < text.size();) {
    util::Rune r = util::DecodeRune(text, pos);
    if (pred(r.cp)) return true;
    pos += r.len;
  }
  return false;
}

// CJK symbols, kana, ideographs, Hangul syllables and full-width signs before
// the full-width capitals: code points without a case mapping.
bool IsCaselessCJK(char32_t cp) {
  return (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFF20);
}

// Every character of the text is ASCII or in U+3000..U+9FFF (E3..E9 and two
// continuation bytes), which has no case: Lower lowers its ASCII bytes alone.
bool LowersByAscii(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    if (lead < 0xE3 || lead > 0xE9 || pos + 2 >= text.size() ||
        (static_cast<unsigned char>(text[pos + 1]) & 0xC0) != 0x80 ||
        (static_cast<unsigned char>(text[pos + 2]) & 0xC0) != 0x80) {
      return false;
    }
    pos += 3;
  }
  return true;
}

bool AsciiLowerEquals(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace chars_cc
}  // namespace

size_t CharLength(std::string_view text) { return util::RuneCount(text); }

bool IsHanRune(char32_t cp) { return cp >= 0x2E80 && chars_cc::ScriptOf(cp) == USCRIPT_HAN; }
bool IsHangulRune(char32_t cp) { return cp >= 0x1100 && chars_cc::ScriptOf(cp) == USCRIPT_HANGUL; }

bool IsCJKScriptRune(char32_t cp) {
  if (cp < 0x1100) return false;
  switch (chars_cc::ScriptOf(cp)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
      return true;
    default:
      return false;
  }
}

bool IsLatinLetterRune(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isalpha(static_cast<UChar32>(cp)) && chars_cc::ScriptOf(cp) == USCRIPT_LATIN;
}

bool IsLetterRune(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isalpha(static_cast<UChar32>(cp));
}

bool IsDigitRune(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return u_isdigit(static_cast<UChar32>(cp));
}

bool ContainsHan(std::string_view text) { return chars_cc::AnyRune(text, IsHanRune); }
bool ContainsCJK(std::string_view text) { return chars_cc::AnyRune(text, IsCJKScriptRune); }
bool ContainsLatinLetter(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    // E3..E9 opens U+3000..U+9FFF (CJK), which holds no Latin letter; it and
    // a byte that continues it are passed one by one, as an invalid byte
    // (U+FFFD) would be.
    if ((lead >= 0x80 && lead <= 0xBF) || (lead >= 0xE3 && lead <= 0xE9)) {
      ++pos;
      continue;
    }
    const util::Rune r = util::DecodeRune(text, pos);
    if (IsLatinLetterRune(r.cp)) return true;
    pos += r.len;
  }
  return false;
}
bool ContainsLetter(std::string_view text) { return chars_cc::AnyRune(text, IsLetterRune); }
bool ContainsDigit(std::string_view text) { return chars_cc::AnyRune(text, IsDigitRune); }

bool ContainsAsciiDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

size_t CountLatinLetters(std::string_view text) {
  size_t n = 0;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) { n += IsLatinLetterRune(cp) ? 1 : 0; });
  return n;
}

std::string_view TrimBlankEnds(std::string_view text) {
  if (!util::IsSpace(FirstRune(text)) && !util::IsSpace(LastRune(text))) return text;
  return util::TrimSpace(text);
}

std::string Lower(std::string_view text) {
  auto continuation = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  std::string out(text);
  size_t pos = 0;
  // Eight ASCII bytes at a time: a byte's high bit is set after adding 0x3F
  // when it is at least 'A', and after adding 0x25 when it is past 'Z'; no
  // sum carries into the next byte, and the capitals gain 0x20.
  constexpr uint64_t kHigh = 0x8080808080808080;
  for (; pos + 8 <= out.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, out.data() + pos, 8);
    if (word & kHigh) break;
    const uint64_t capitals = (word + 0x3F3F3F3F3F3F3F3F) & ~(word + 0x2525252525252525) & kHigh;
    word |= capitals >> 2;
    std::memcpy(out.data() + pos, &word, 8);
  }
  while (pos < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      out[pos] = AsciiLower(text[pos]);
      ++pos;
      continue;
    }
    // E3..E9 with two continuation bytes is U+3000..U+9FFF, caseless.
    if (lead >= 0xE3 && lead <= 0xE9 && pos + 2 < text.size() && continuation(pos + 1) && continuation(pos + 2)) {
      pos += 3;
      continue;
    }
    util::Rune r = util::DecodeRune(text, pos);
    if (!chars_cc::IsCaselessCJK(r.cp)) return util::ToLower(text);
    pos += r.len;
  }
  return out;
}

LoweredText::LoweredText(std::string_view text) {
  // One pass lowers the ASCII bytes and copies the caseless CJK characters,
  // and gives up at any other character.
  size_t pos = 0;
  while (text.size() <= sizeof buffer_ && pos < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      buffer_[pos] = AsciiLower(text[pos]);
      ++pos;
    } else if (lead >= 0xE3 && lead <= 0xE9 && pos + 2 < text.size() &&
               (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80 &&
               (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80) {
      std::memcpy(buffer_ + pos, text.data() + pos, 3);
      pos += 3;
    } else {
      break;
    }
  }
  if (text.size() <= sizeof buffer_ && pos == text.size()) {
    view_ = std::string_view(buffer_, text.size());
    return;
  }
  owned_ = Lower(text);
  view_ = owned_;
}

bool IsOneOf(std::string_view text, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

bool LowerIsOneOf(std::string_view text, std::span<const std::string_view> words) {
  if (!chars_cc::LowersByAscii(text)) {
    // Past ASCII only U+0130 (C4 B0) and U+212A (E2 84 AA) lower onto ASCII
    // letters; a text with any other character there lowers to a text past
    // ASCII, which no ASCII word equals.
    const bool onto_ascii = text.find('\xC4') != std::string_view::npos || text.find('\xE2') != std::string_view::npos;
    if (!onto_ascii && std::all_of(words.begin(), words.end(), IsAscii)) return false;
    const std::string lower = Lower(text);
    return std::find(words.begin(), words.end(), lower) != words.end();
  }
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return chars_cc::AsciiLowerEquals(text, w); });
}

bool LowerContains(std::string_view text, std::string_view word) {
  if (!chars_cc::LowersByAscii(text)) return Lower(text).find(word) != std::string::npos;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (chars_cc::AsciiLowerEquals(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

std::string Upper(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return util::ToUpper(text);
  }
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

char32_t FirstRune(std::string_view text) { return text.empty() ? 0 : util::DecodeRune(text, 0).cp; }

char32_t LastRune(std::string_view text) {
  if (text.empty()) return 0;
  size_t pos = text.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80 && text.size() - pos < 4) --pos;
  util::Rune r = util::DecodeRune(text, pos);
  if (pos + r.len != text.size()) return util::DecodeRune(text, text.size() - 1).cp;
  return r.cp;
}

bool ParseWhole(std::string_view text, int* value) {
  // A number opens with a digit or its sign; most words fail here.
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-')) return false;
  auto parsed = util::ParseInt(text);
  if (!parsed) return false;
  *value = *parsed;
  return true;
}

int Atoi(std::string_view text) {
  int value = 0;
  return ParseWhole(text, &value) ? value : 0;
}

}  // namespace medianame
