#pragma once

#include <string>
#include <string_view>

namespace medianame::postprocess {

// Script classes and small text functions of the title stages. A local
// character is one of the Han, Hiragana, Katakana or Hangul scripts; a Latin
// character one of the Latin script.
bool HasCJK(std::string_view text);
bool HasLatin(std::string_view text);
// Local characters and no Latin one.
bool IsPureLocalTitle(std::string_view text);
// Latin characters and no local one.
bool IsPureForeignSearchTitle(std::string_view text);
bool IsMixedSearchTitle(std::string_view text);

// Every blank-separated field has a letter and every letter is A to Z.
bool IsAllCapsLatinTitle(std::string_view text);
// Non-empty and decimal digits only (full-width digits count).
bool IsStandaloneNumericToken(std::string_view text);
// Without its blanks when only local characters remain ("龙珠 超" → "龙珠超").
std::string CompactCJKSpaces(std::string_view text);

// A bilingual title cut into its local and foreign parts and both joined;
// with one part empty the whole title is the other part and combined is "".
struct MixedTitle {
  std::string Local;
  std::string Foreign;
  std::string Combined;
};
MixedTitle SplitMixedTitle(std::string_view title);

// The first stretch of the text free of break characters ("" for none): the
// first field for white space, the first raw token for the tokenizer's
// separators.
std::string_view FirstPart(std::string_view text, bool (*is_break)(char32_t));

// The rest after a leading number and white space, "" otherwise.
std::string StripLeadingNumber(std::string_view title);
// The local title before an attached number 1 to 20, "" otherwise.
std::string StripTrailingCJKNumber(std::string_view title);

}  // namespace medianame::postprocess
