/*
 * Two tables check how language tags are reduced to codes: an exact alias lookup that may find
 * nothing, and two normalisers that answer with a string, empty when they have no code. Checks are
 * non-fatal and print the input, so one bad row doesn't hide the rest.
 */
#include "mediaprobe/lang/language_code.h"

#include <gtest/gtest.h>

namespace mediaprobe::lang {
namespace {
namespace language_code_test_cc {

// Letter case and surrounding blanks, U+3000 included, don't matter, but what remains must be an
// alias in full: "chin" doesn't match as "chi", and "zh-cn" is not cut at its hyphen.
TEST(LanguageCode, LookupTakesWholeAliasesOnly) {
  struct Case {
    std::string input;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"zh", "zh"},           {"ZHO", "zh"},         {"chi", "zh"},
      {"chs", "zh"},          {"cht", "zh"},         {"cn", "zh"},
      {"sc", "zh"},           {"tc", "zh"},          {"gb", "zh"},
      {" BIG5 ", "zh"},       {"en", "en"},          {"Eng", "en"},
      {"ja", "ja"},           {"jpn", "ja"},         {"jp", "ja"},
      {"ko", "ko"},           {"KOR", "ko"},         {"\u3000kor\t", "ko"},
      {"", std::nullopt},     {"  ", std::nullopt},  {"zh-cn", std::nullopt},
      {"fr", std::nullopt},   {"fra", std::nullopt}, {"de", std::nullopt},
      {"chin", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupLanguageAlias(c.input), c.code) << "input '" << c.input << "'";
  }
}

// The lenient form trims, lower-cases and maps only a whole alias, keeping other text as it is.
// The strict form looks at the part before the first "-" or "_": "big5-hkscs" stays whole in the
// first, while the second cuts it to "big5", an alias of "zh".
TEST(LanguageCode, NormalisersTable) {
  struct Case {
    std::string input;
    std::string lenient;
    std::string strict;
  };
  const Case cases[] = {
      {"", "", ""},
      {" \t ", "", ""},
      {"CHI", "zh", "zh"},
      {"Jpn", "ja", "ja"},
      {"FRE", "fre", ""},
      {"  pt-BR ", "pt-br", "pt"},
      {"zh-CN", "zh-cn", "zh"},
      {"zh_TW", "zh_tw", "zh"},
      {"en-US", "en-us", "en"},
      {"ZHO", "zh", "zh"},
      {"big5-hkscs", "big5-hkscs", "zh"},
      {"fra", "fra", ""},
      {"spa", "spa", ""},
      {"FR", "fr", "fr"},
      {"e", "e", ""},
      {"-en", "-en", ""},
      {"en -US", "en -us", "en"},
      // Only two ASCII letters make a code: a letter and a blank, or a
      // two-byte letter, are no language.
      {"e -US", "e -us", ""},
      {"\u00e9", "\u00e9", ""},
      {"\u00c9", "\u00e9", ""},
      {"e1", "e1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeLanguageCode(c.input), c.lenient) << "input '" << c.input << "'";
    EXPECT_EQ(NormalizeISO6391LanguageCode(c.input), c.strict) << "input '" << c.input << "'";
  }
}

}  // namespace language_code_test_cc
}  // namespace
}  // namespace mediaprobe::lang
