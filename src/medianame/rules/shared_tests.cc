/*
 * Answers yes or no about the text of one token, keeping no state between calls: shape is tested
 * on bytes or decoded runes, membership on a word list or a shared pattern.
 */
#include "medianame/rules/shared_tests.h"

#include <algorithm>
#include <array>
#include <string>

#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/rules/patterns.h"
#include "util/utf8.h"

namespace medianame::rules {

bool IsReasonableYear(std::string_view text, int current_year) {
  if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int year = Atoi(text);
  // With current_year 2024, 2026 passes and 2027 fails; 2099 stays the cap however late
  // current_year is.
  return year >= 1880 && year <= 2099 && year <= current_year + 2;
}

bool IsChecksum(std::string_view text) {
  return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
           // Setting bit 0x20 folds A-F onto a-f. Digits are tested on c itself, since the bit
           // would also turn bytes 0x10 to 0x19 into digits.
           const char lower = static_cast<char>(c | 0x20);
           return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f');
         });
}

bool IsEpisodeCount(std::string_view text) {
  return (text.ends_with("集") || text.ends_with("话")) && Patterns().episode_count.Test(text);
}

bool IsRomanSequelToken(std::string_view text) { return brackets::IsRomanSequelToken(text); }

bool IsAllCapsWord(std::string_view text) {
  int letters = 0;
  bool all_caps = true;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    if (!IsLetterRune(cp)) return;
    ++letters;
    // A letter past ASCII still counts towards the three but fails the word.
    if (cp < 'A' || cp > 'Z') all_caps = false;
  });
  return letters >= 3 && all_caps;
}

bool IsDomainSuffixToken(std::string_view text) {
  return LowerIsOneOf(Trim(text), {"com", "net", "org", "info", "cc", "cn", "tv"});
}

bool IsLanguageWord(std::string_view text) { return LowerIsOneOf(text, kLanguageWords); }
bool IsEditionWord(std::string_view text) { return LowerIsOneOf(text, kEditionWords); }

}  // namespace medianame::rules
