#include "medianame/rules/patterns.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/packtail/packtail.h"
#include "medianame/pathsplit/split.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/rules/word_classes.h"
#include "medianame/tokenize/tokenize.h"
#include "parse_fixture.h"
#include "util/text.h"

namespace medianame {
namespace {
namespace patterns_test_cc {

// Every pattern table compiles on first use and ends the process when one
// of its patterns does not; touching each table here proves they all do.
TEST(PatternTablesTest, EveryTableCompiles) {
  EXPECT_TRUE(rules::Patterns().season_episode.re().ok());
  EXPECT_EQ(tokenize::Tokenize("AAC.5.1").size(), 2u);
  EXPECT_EQ(pathsplit::Split("a (1).mkv")[0].Stem, "a");
  EXPECT_TRUE(brackets::IsMetadataContent("1080p", {}));
  EXPECT_TRUE(brackets::LeadingTitleEpisodeDate(brackets::LeadingBlocks("[a][1][2020.01.01]")).Found);
  EXPECT_TRUE(packtail::MatchToken("中英字幕").Found);
}

struct MatchCase {
  const Pattern* pattern;
  std::string text;
  bool matches;
};

TEST(RulePatternsTest, Table) {
  const rules::RulePatterns& p = rules::Patterns();
  const std::vector<MatchCase> cases = {
      {&p.season_episode, "s01e02", true},
      {&p.season_episode, "S1E2-E3", true},
      {&p.season_episode, "S01E02~03", true},
      // Up to four season digits, padded or not: S001E02, S101E01, S2009E09.
      {&p.season_episode, "S001E02", true},
      {&p.season_episode, "S113E02", true},
      {&p.season_episode, "S12345E02", false},
      {&p.resolution_word, "2k", true},
      {&p.resolution_word, "4K", true},
      {&p.resolution_word, "1080i", true},
      {&p.resolution_word, "1280x720", true},
      {&p.resolution_word, "1080x", false},
      {&p.source_word, "WEB-DL", true},
      {&p.cross_episode, "1x05x06", true},
      {&p.cross_episode, "1x02x03x04", true},
      {&p.hash_episode, "#01v2", true},
      {&p.cjk_episode, "第十二话", true},
      {&p.audio_word, "5.1", true},
      {&p.audio_word, "5x1", false},
      {&p.opening_ending, "ncedep3", true},
      {&p.course_part, "P1000", false},
      {&p.season_only_folder, "Season 1 [1080p]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.pattern->Test(c.text), c.matches) << c.pattern->re().pattern() << " " << c.text;
}

// The byte screens in front of the range and season-folder patterns let
// every match through.
TEST(RulePatternsTest, ScreensPassEveryMatch) {
  const rules::RulePatterns& p = rules::Patterns();
  const std::vector<std::string> texts = {"01-12",     "1~3集",         "12-13集", "Season 1", "season 2 [x]",
                                          "SEASON_03", "S01",           "s1 (BD)", "\u017F01", "\u017Feason 3",
                                          "第二季",    "第1期 [1080p]", "12",      "Show",     "01 - 12",
                                          "Season",    "Show 01-12",    "-12"};
  int ranges = 0;
  int folders = 0;
  for (const std::string& text : texts) {
    if (p.episode_range.Test(text)) {
      ++ranges;
      EXPECT_TRUE(rules::MayBeEpisodeRange(text)) << text;
    }
    if (p.season_only_folder.Test(text)) {
      ++folders;
      EXPECT_TRUE(rules::MayBeSeasonOnlyFolder(text)) << text;
    }
  }
  EXPECT_EQ(ranges, 3);
  EXPECT_EQ(folders, 9);
}

// Eight hexadecimal digits in either case, no more and no fewer.
TEST(SharedTestsTest, Checksums) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ABCD1234", true},   {"5d2e90a1", true},  {"ABCG1234", false}, {"ABCD123", false},
      {"ABCD12345", false}, {"ABCD 123", false}, {"", false},
  };
  for (const auto& [text, checksum] : cases) EXPECT_EQ(rules::IsChecksum(text), checksum) << text;
}

// Each word class beside the pattern that defines it.
std::vector<std::pair<const Pattern*, uint32_t>> ClassPatterns() {
  const rules::RulePatterns& p = rules::Patterns();
  return {{&p.resolution_word, rules::kResolutionWord}, {&p.source_word, rules::kSourceWord},
          {&p.codec_word, rules::kCodecWord},           {&p.audio_word, rules::kAudioWord},
          {&p.container_word, rules::kContainerWord},   {&p.numbered_special, rules::kNumberedSpecial},
          {&p.extra_kind, rules::kExtraKind},           {&p.opening_ending, rules::kOpeningEnding},
          {&p.course_part, rules::kCoursePart},         {&p.tail_language_word, rules::kTailLanguageWord}};
}

// The one pass over a token finds the classes each pattern finds alone.
TEST(WordClassesTest, AgreeWithTheirPatterns) {
  const std::vector<std::pair<const Pattern*, uint32_t>> classes = ClassPatterns();
  model::ParseContext ctx = testing::ContextFor(
      "Show 1080p BluRay x264 DTS mkv sp02 Trailer NCOP1 P12 ova dd 1920x1080 Title 2019 720 05 264 2 0.avi");
  const model::Segment& seg = ctx.Segments.back();
  const std::vector<uint32_t>& found = rules::TokenWordClasses(ctx, seg);
  ASSERT_EQ(found.size(), seg.Tokens.size());
  for (size_t i = 0; i < seg.Tokens.size(); ++i) {
    for (const auto& [pattern, bit] : classes) {
      EXPECT_EQ((found[i] & bit) != 0, pattern->Test(seg.Tokens[i].Text)) << seg.Tokens[i].Text << " " << bit;
    }
  }
}

// The classifier reads the word lists and spells out the forms they cannot
// hold; on every listed word in three cases and on the edges of each form it
// answers what the class patterns and word tests answer.
TEST(WordClassesTest, ClassifierAgreesWithThePatternsOnWordsAndForms) {
  const std::vector<std::pair<const Pattern*, uint32_t>> classes = ClassPatterns();
  const std::vector<std::pair<bool (*)(std::string_view), uint32_t>> word_tests = {
      {rules::IsLanguageWord, rules::kLanguageWord}, {rules::IsEditionWord, rules::kEditionWord}};
  std::vector<std::string> texts = {
      "1080p", "108p", "10800p", "1080P", "p", "1280x720", "1280X720", "128x720", "1280x72", "12800x720", "x720",
      "1080x", "1080xp", "ova1", "OVA1234", "ova12345", "ova", "Sp01", "oadx", "op", "ED2", "ncop_ep3", "NCED_E3",
      "nced_p3", "op_3", "op_", "ope", "opep", "ed12345", "edep", "P1", "p123", "p1234", "px1", "5x1", "web_dl",
      "hd1080i", "4320i", "bd1080", "演示片x", "xvid.", "", " ", "longer than any word of any list",
      // Characters that case-blind matching folds onto ASCII: KELVIN SIGN,
      // LONG S, and a dotted capital I.
      "4\u212A", "\u017Fp01", "\u0130", "ncop\u017F", "\u017Fwissgerman", "MULT\u0130", "\u212Aext"};
  for (auto list :
       {std::span<const std::string_view>(rules::kResolutionWords),
        std::span<const std::string_view>(rules::kSourceWords), std::span<const std::string_view>(rules::kCodecWords),
        std::span<const std::string_view>(rules::kAudioWords),
        std::span<const std::string_view>(rules::kContainerWords),
        std::span<const std::string_view>(rules::kExtraKindWords),
        std::span<const std::string_view>(rules::kLanguageWords),
        std::span<const std::string_view>(rules::kEditionWords),
        std::span<const std::string_view>(rules::kTailLanguageWords),
        std::span<const std::string_view>(rules::kNumberedSpecialWords),
        std::span<const std::string_view>(rules::kOpeningEndingWords)}) {
    for (std::string_view word : list) {
      std::string upper = util::ToUpper(word);
      std::string mixed(word);
      mixed[0] = upper[0];
      texts.insert(texts.end(), {std::string(word), upper, mixed, std::string(word) + "1", std::string(word) + "x"});
    }
  }
  for (const std::string& text : texts) {
    const uint32_t found = rules::WordClassesOf(text);
    for (const auto& [pattern, bit] : classes) {
      EXPECT_EQ((found & bit) != 0, pattern->Test(text)) << "\"" << text << "\" " << pattern->re().pattern();
    }
    for (const auto& [test, bit] : word_tests) {
      EXPECT_EQ((found & bit) != 0, test(text)) << "\"" << text << "\" " << bit;
    }
  }
}

TEST(SharedTestsTest, ReasonableYearFollowsTheClock) {
  EXPECT_TRUE(rules::IsReasonableYear("2028", 2026));
  EXPECT_FALSE(rules::IsReasonableYear("2029", 2026));
  EXPECT_TRUE(rules::IsReasonableYear("2029", 2027));
  EXPECT_FALSE(rules::IsReasonableYear("1879", 2026));
  EXPECT_TRUE(rules::IsReasonableYear("1880", 2026));
  EXPECT_FALSE(rules::IsReasonableYear("02019", 2026));
  // Four ASCII digits from 1880 to 2099, whatever the clock says.
  EXPECT_TRUE(rules::IsReasonableYear("2099", 2200));
  EXPECT_FALSE(rules::IsReasonableYear("2100", 2200));
  for (const char* text : {"+199", "19a9", "１９９９", "199 ", ""})
    EXPECT_FALSE(rules::IsReasonableYear(text, 2026)) << text;
}

TEST(SharedTestsTest, WordTests) {
  EXPECT_TRUE(rules::IsRomanSequelToken("XII"));
  EXPECT_TRUE(rules::IsRomanSequelToken(" xii "));
  EXPECT_FALSE(rules::IsRomanSequelToken("II"));
  EXPECT_FALSE(rules::IsRomanSequelToken("XI"));
  // A dotless i upper-cases to I; no other character past ASCII becomes a
  // Roman digit.
  EXPECT_TRUE(rules::IsRomanSequelToken("XI\u0131"));
  EXPECT_FALSE(rules::IsRomanSequelToken("XII\u7ae0"));
  EXPECT_FALSE(rules::IsRomanSequelToken("\u216b"));
  EXPECT_TRUE(rules::IsAllCapsWord("GROUP"));
  EXPECT_TRUE(rules::IsAllCapsWord("AB-C1"));
  EXPECT_FALSE(rules::IsAllCapsWord("AB1"));
  EXPECT_FALSE(rules::IsAllCapsWord("Group"));
  EXPECT_FALSE(rules::IsAllCapsWord("ABC某"));
  EXPECT_TRUE(rules::IsDomainSuffixToken(" COM "));
  EXPECT_FALSE(rules::IsDomainSuffixToken("me"));
  EXPECT_TRUE(rules::IsLanguageWord("CHS"));
  EXPECT_TRUE(rules::IsLanguageWord("国语"));
  EXPECT_TRUE(rules::IsEditionWord("Extended"));
  EXPECT_FALSE(rules::IsEditionWord("Final"));
}

// Pattern's answers are plain RE2's for every pattern on every text.
void ExpectAgreesWithRe2(const std::vector<std::string>& patterns, const std::vector<std::string>& texts) {
  for (const std::string& source : patterns) {
    Pattern pattern(source);
    RE2 plain(source);
    for (const std::string& text : texts) {
      EXPECT_EQ(pattern.Test(text), RE2::PartialMatch(text, plain)) << source << " on \"" << text << "\"";
      EXPECT_EQ(pattern.TestWhole(text), RE2::FullMatch(text, plain)) << source << " on \"" << text << "\"";
    }
  }
}

// A pattern rules texts out by the range of strings it can match before it
// runs; that must never turn a match into a miss. Each pattern is checked
// against plain RE2 on texts around the edges of its range: case variants,
// characters that fold to ASCII (U+017F folds to s, U+212A to k), invalid
// bytes and texts that only hold a match as a prefix.
TEST(PatternTest, RangeCheckAgreesWithRe2) {
  const std::vector<std::string> patterns = {
      R"((?i)^v\d{1,2}$)",
      R"((?i)^(?:german|spanish|ita|multisub)$)",
      R"(^(?:共)?\d{1,5}(?:集|话)$)",
      R"((?i)^s(?:eason)?0?(\d{1,2})$)",
      R"(^(18[8-9]\d|19\d\d|20\d\d)$)",
      R"((?i)^kai\d*)",
      R"(^\s*\d{1,4}\s*[-~]\s*\d{1,4})",
      R"(^[^\]|]+\|)",
      R"(^a|b)",
      R"((?i)^(?:x|)$)",
      R"(^.*z$)",
      R"((?m)^b)",
      R"((?i:^a)|b)",
  };
  const std::vector<std::string> texts = {
      "",
      "v",
      "V7",
      "v12",
      "v123",
      "u9",
      "w1",
      "German",
      "SPANISH",
      "ſpanish",
      "ita",
      "itaa",
      "Multisub",
      "共12集",
      "12话",
      "共",
      "1集",
      "s2",
      "S02",
      "Season1",
      "ſeason3",
      "season",
      "1880",
      "2099",
      "1879",
      "2100",
      "20",
      "kai",
      "KAI2",
      "\u212Aai",
      "kaiser",
      "jai",
      "  1-2",
      "1 ~ 24",
      "\t9-9x",
      "x|",
      "]|",
      "a",
      "b",
      "xb",
      "X",
      "x",
      "xy",
      "\xff",
      "z",
      "abcz",
      std::string("\0z", 2),
      "\xc5\xbf",
      "\xe2\x84\xaa",
      "x\nb",
  };
  ExpectAgreesWithRe2(patterns, texts);
}

// A pattern also rules out a text that holds none of the literals each of its
// matches must hold; that check is blind to ASCII case only, so it must let
// through every text RE2 would match by its own case folding: ASCII case, the
// characters that fold or lower onto ASCII (U+017F, U+212A, U+0130), letters
// with case past ASCII, and caseless CJK literals.
TEST(PatternTest, LiteralCheckAgreesWithRe2) {
  const std::vector<std::string> patterns = {
      R"((?i)fansubs?$)",
      R"((?i)\bkai)",
      "\u212Ax",
      "\u0130x",
      R"((?i)é)",
      R"(第\d+集)",
      R"((?i)(?:complete|全集|合集))",
      R"(\d+$)",
      R"(\s*(?:\(\s*1\s*\)|（\s*1\s*）)+)",
      R"((?i)^(?:op|ed|ncop|nced)(?:_?ep?\d{1,4})?$)",
  };
  const std::vector<std::string> texts = {
      "",        "FanSub", "xfansubs", "fansu",    "\u017Fubs", "fan\u017Fub", "KAI", "\u212Aai", "ai",
      "\u212Ax", "kx",     "Kx",       "\u0130x",  "ix",        "i\u0307x",    "É",   "é",        "e",
      "第12集",  "12集",   "第集",     "COMPLETE", "全集",      "合",          "a1",  "abc",      "（ 1 ）",
      "(1)",     "1",      "（1)",     "NCOP_EP2", "Ed",        "\u212Aop",    "op1", "\xff",     "x\n1",
  };
  ExpectAgreesWithRe2(patterns, texts);
}

// The in-place comparisons and lowering give what Lower(text) would, also
// for texts past ASCII, which go through the full case mapping.
TEST(CharsTest, LowerComparisonsAgreeWithLower) {
  struct Case {
    std::string text;
    std::string word;
  };
  const std::vector<Case> cases = {
      {"Season", "season"},
      {"SEASON", "season"},
      {"season2", "season"},
      {"seaso", "season"},
      {"", "season"},
      {"\u212Abo", "kbo"},
      {"ſeason", "season"},
      {"ＨＢＯ", "hbo"},
      {"WWW.Site", "www"},
      {"xWwWx", "www"},
      {"ww.w", "www"},
      {"Ｗww", "www"},
      {"\xff"
       "HBO",
       "hbo"},
      {"Ça Va", "ça va"},
      {"ÇA VA", "ça va"},
      {"da\u0130", "dai"},
      {"季", "season"},
      {"季season", "season"},
      {"\u212A\u0130", "ki"},
      {"\u2C7Eeason", "season"},
      {std::string(64, 'W'), "w"},
      {std::string(65, 'W'), "w"},
      {"第二季SEASON", "第二季season"},
      {"ＡＢ某", "ａｂ某"},
      {"\xE7\xAC", "\xE7\xAC"},
      {"某\xE7\xACX", "某\xE7\xACx"},
  };
  for (const Case& c : cases) {
    const std::string lower = Lower(c.text);
    EXPECT_EQ(LoweredText(c.text).view(), lower) << c.text;
    EXPECT_EQ(LowerIsOneOf(c.text, {"x", c.word}), lower == c.word) << c.text;
    EXPECT_EQ(LowerContains(c.text, c.word), lower.find(c.word) != std::string::npos) << c.text;
  }
}

// Whole numbers: an optional sign and digits that fit an int, nothing else.
TEST(CharsTest, WholeNumbers) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"12", 12},         {"007", 7},   {"+5", 5},  {"-3", -3}, {"2147483647", 2147483647},
      {"2147483648", {}}, {"", {}},     {"x1", {}}, {"1x", {}}, {" 1", {}},
      {"+", {}},          {"１２", {}},
  };
  for (const auto& [text, number] : cases) {
    int value = -99;
    EXPECT_EQ(ParseWhole(text, &value), number.has_value()) << text;
    if (number) {
      EXPECT_EQ(value, *number) << text;
    }
    EXPECT_EQ(Atoi(text), number.value_or(0)) << text;
  }
}

// Every White_Space rune is trimmed at either end, next to text whose last
// bytes look like a blank's (集 ends in 86, 〇 in 87); other runes stay.
TEST(CharsTest, TrimTakesEveryBlank) {
  const std::vector<std::string> blanks = {" ",      "\t",     "\r",     "\u0085", "\u00A0", "\u1680", "\u2000",
                                           "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
  for (const std::string& blank : blanks) {
    for (const std::string word : {"集", "〇", "a"}) {
      EXPECT_EQ(Trim(blank + word + blank), word) << blank << word;
      EXPECT_EQ(Trim(blank + word), word) << blank << word;
      EXPECT_EQ(Trim(word + blank), word) << word << blank;
    }
  }
  for (const std::string kept : {"集", "\u200B集\u200B", "\u3001集\u3001", "\xE2\x80", "\xC2"})
    EXPECT_EQ(Trim(kept), kept);
}

// Latin letters are found past CJK text and invalid bytes, and CJK alone
// holds none.
TEST(CharsTest, ContainsLatinLetter) {
  struct Case {
    std::string text;
    bool latin;
  };
  const std::vector<Case> cases = {
      {"", false},         {"黑客帝国", false},    {"第3集・【】", false},      {"黑客帝国Ａ", true},
      {"ひらがなé", true}, {"\xE4\xC3\xA9", true}, {"\xE9\xBF\xBF\xBF", false}, {"\u212A", true},
      {"ㄅㄆ", false},     {"한국어", false},      {"2019.1080p", true},        {"12-34", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsLatinLetter(c.text), c.latin) << c.text;
}

// Lower is the Unicode lower case, whether a text is ASCII throughout (done
// eight bytes at a time), CJK, or anything else, and wherever in a text the
// ASCII run ends.
TEST(CharsTest, LowerIsTheUnicodeLowerCase) {
  const std::vector<std::string> texts = {
      "",
      "@AZ[`az{",
      "@AZ[`az{\x7f\x01Q",
      "The.Matrix.1999.1080P.BluRay.X264-SPARKS",
      "ABCDEFGH第3集IJ",
      "ABCDEFG第3集",
      "ÇA VA BIEN MES AMIS",
      "THE WANDERING EARTH Ü",
      "黑客帝国 THE MATRIX",
      "ＨＢＯ ＨＢＯ ＨＢＯ ＡＢＣ",
  };
  for (const std::string& text : texts) EXPECT_EQ(Lower(text), util::ToLower(text)) << text;
}

}  // namespace patterns_test_cc
}  // namespace
}  // namespace medianame
