/*
 * Reduces titles to comparable forms and measures how two of them agree. The exact form is the
 * base: the match form is built from it by dropping articles, and hasExactTitleMatch tries the
 * exact form on every variant before falling back to the match form. The remaining helpers inspect
 * or compare text as given, so callers must pass forms normalized the same way on both sides.
 */
#include "mediameta/scraper/title_forms.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "util/text.h"
#include "util/utf8.h"

namespace mediameta::scraper {
namespace {
namespace title_forms_cc {

bool isLetter(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
      return true;
    default:
      return false;
  }
}

bool isTokenChar(char32_t cp) { return isLetter(cp) || u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER; }

bool isArticle(std::string_view token) { return token == "a" || token == "an" || token == "the"; }

}  // namespace title_forms_cc
}  // namespace

std::string normalizeTitleForExactMatch(std::string_view title) {
  std::string lowered = util::ToLower(util::TrimSpace(title));
  std::string out;
  std::string token;
  // The space goes in only before a second or later token, so the result has no leading, trailing
  // or doubled spaces however many separators the title holds.
  auto flush = [&] {
    if (token.empty()) return;
    if (!out.empty()) out += ' ';
    out += token;
    token.clear();
  };
  util::ForEachRune(lowered, [&](char32_t cp, size_t pos, size_t len) {
    if (title_forms_cc::isTokenChar(cp)) {
      token.append(lowered, pos, len);
    } else {
      flush();
    }
  });
  // A title that ends in a letter or digit still has its last token pending here.
  flush();
  return out;
}

// A title made only of articles, such as "The", comes out empty, so callers must handle an empty
// form.
std::string normalizeMatchTitle(std::string_view title) {
  std::string exact = normalizeTitleForExactMatch(title);
  std::vector<std::string> kept;
  for (std::string_view token : util::Fields(exact)) {
    if (!title_forms_cc::isArticle(token)) kept.emplace_back(token);
  }
  return util::Join(kept, " ");
}

bool containsHan(std::string_view text) {
  bool found = false;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    UErrorCode status = U_ZERO_ERROR;
    if (!found && uscript_getScript(static_cast<UChar32>(cp), &status) == USCRIPT_HAN && U_SUCCESS(status)) {
      found = true;
    }
  });
  return found;
}

std::string removeSpaces(std::string_view text) {
  std::string out(text);
  std::erase(out, ' ');
  return out;
}

bool isASCIIText(std::string_view text) {
  bool ascii = true;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    // Only letters count: "1917" and a title with a long dash both pass as ASCII, and so does
    // empty text.
    if (cp >= 0x80 && title_forms_cc::isLetter(cp)) ascii = false;
  });
  return ascii;
}

bool hasCrossLanguageTitle(std::string_view search_form, std::string_view variant_form) {
  if (search_form.empty() || variant_form.empty()) return false;
  return isASCIIText(search_form) != isASCIIText(variant_form);
}

// The score depends on the direction: "spider man home" against "spider man no way home" gives 3
// of 3, or 100, while the reverse gives 3 of 5, or 60. Division rounds down, so 2 of 3 is 66.
int tokenOverlapScore(std::string_view search_form, std::string_view variant_form) {
  std::vector<std::string_view> search = util::Fields(search_form);
  if (search.empty()) return 0;
  std::vector<std::string_view> variant = util::Fields(variant_form);
  int common = 0;
  for (std::string_view token : search) {
    if (std::find(variant.begin(), variant.end(), token) != variant.end()) ++common;
  }
  return common * 100 / static_cast<int>(search.size());
}

bool hasExactTitleMatch(std::string_view search_title, const std::vector<std::string>& variants) {
  std::string exact = normalizeTitleForExactMatch(search_title);
  if (exact.empty()) return false;
  for (const std::string& variant : variants) {
    std::string other = normalizeTitleForExactMatch(variant);
    if (other == exact) return true;
    // Spacing in Han titles varies: "流浪地球 2" gives two tokens and "流浪地球2" one, yet they are equal
    // once spaces are gone.
    if ((containsHan(exact) || containsHan(other)) && removeSpaces(exact) == removeSpaces(other)) return true;
  }
  std::string match = normalizeMatchTitle(search_title);
  // Without this, "The" would match a variant "A", as both reduce to nothing.
  if (match.empty()) return false;
  for (const std::string& variant : variants) {
    if (normalizeMatchTitle(variant) == match) return true;
  }
  return false;
}

}  // namespace mediameta::scraper
