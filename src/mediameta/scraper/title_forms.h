#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mediameta::scraper {

// Title forms that the post-match scoring compares.
//
// Exact form: trimmed, lower-cased, runs of letters and decimal digits
// joined by one space ("Spider-Man: No Way Home" -> "spider man no way home").
std::string normalizeTitleForExactMatch(std::string_view title);
// The exact form without the tokens "a", "an" and "the".
std::string normalizeMatchTitle(std::string_view title);

bool containsHan(std::string_view text);
std::string removeSpaces(std::string_view text);
// No letter at or above U+0080.
bool isASCIIText(std::string_view text);
// Exactly one of two non-empty match forms is ASCII text.
bool hasCrossLanguageTitle(std::string_view search_form, std::string_view variant_form);
// Tokens of `search_form` (repeats counted) found in `variant_form`, in
// percent of the search form's tokens.
int tokenOverlapScore(std::string_view search_form, std::string_view variant_form);

// True when `search_title` matches one of the title variants exactly: equal
// exact forms, forms equal without spaces when either holds Han, or equal
// match forms.
bool hasExactTitleMatch(std::string_view search_title, const std::vector<std::string>& variants);

}  // namespace mediameta::scraper
