/*
 * Covers the path from raw subtitle text to a language verdict: headers are stripped and the text
 * bounded, scripts and languages are detected, and the counts yield a main language, a second one
 * and a Chinese variant. The smaller steps are tested first on their own, then AnalyzeContent on
 * whole texts. Expected values are exact, so changing a threshold or a tie rule shows up here.
 */
#include "mediaprobe/subtitle/content_analysis.h"

#include <gtest/gtest.h>

#include "mediaprobe/subtitle/chinese_variant.h"
#include "mediaprobe/subtitle/detection_text.h"
#include "mediaprobe/subtitle/language_detect.h"

namespace mediaprobe::subtitle {
namespace {
namespace content_analysis_test_cc {

TEST(DetectionText, HeadersAndDialogue) {
  // The text is what follows the ninth comma, so its own comma in "Hi, you" survives. Both \N and
  // \n become a blank; the one after "there" joins the blank already present, which gives two, and
  // the trailing blank is trimmed.
  EXPECT_EQ(ExtractASSDialogueText("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi, you\\Nthere\\n ok "),
            "Hi, you there  ok");
  // A line with too few fields has no text, so nothing of its timing or style leaks into
  // detection.
  EXPECT_EQ(ExtractASSDialogueText("Dialogue: 0,0:00:01.00,0:00:02.00,Default"), "");
  EXPECT_EQ(ExtractASSDialogueText("no colon"), "");

  // Mixes CRLF endings, header keys in another case, a comment and a dialogue line with too few
  // fields; of all these only the real dialogue and the plain line may remain, trimmed and each
  // ended by a newline.
  std::string raw =
      "[Script Info]\r\nTitle: x\r\nSCRIPTTYPE: v4\r\n[Events]\r\nFormat: Layer, Text\r\nStyle: a\r\n"
      "Comment: 0,0,0,0,0,0,0,0,0,c\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,台词\\N一行\r\n"
      "dialogue: too,few\r\nWEBVTT\r\n  kept line  \r\n\r\n";
  EXPECT_EQ(NormalizeDetectionText(raw), "台词 一行\nkept line\n");

  std::string many;
  for (int i = 0; i < 500; ++i) many += "0123456789\n";
  std::string bounded = NormalizeDetectionText(many);
  // The input has 500 lines of 11 bytes, 5500 in all. 363 whole lines take 3993 bytes, which
  // leaves 7: six digits and the closing newline.
  EXPECT_EQ(bounded.size(), 4000u);  // the line crossing the bound is cut there
  EXPECT_TRUE(bounded.ends_with("\n012345\n"));
}

// Kana decides for Japanese even beside Han characters, Hangul likewise for Korean, and Han wins
// over Latin letters. Digits and punctuation alone give no language.
TEST(DetectLanguageByScript, Table) {
  struct Case {
    std::string line;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"漢字とかな", "ja"},   {"カタカナ", "ja"},         {"한국어 and 漢字", "ko"}, {"中文 and English", "zh"},
      {"English only", "en"}, {"1234 ,.!", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectLanguageByScript(c.line), c.code) << c.line;
}

TEST(DetectLanguage, ReducesToFourLanguages) {
  EXPECT_EQ(DetectLanguage("这是一个关于家庭和朋友的故事，我们一起度过了美好的时光。"), "zh");
  EXPECT_EQ(DetectLanguage("This is a story about a family and the friends they made along the way."), "en");
  EXPECT_EQ(DetectLanguage("これは家族と友達についての物語です。私たちは一緒に楽しい時間を過ごしました。"), "ja");
  EXPECT_EQ(DetectLanguage("이것은 가족과 친구들에 관한 이야기입니다. 우리는 함께 즐거운 시간을 보냈습니다."), "ko");
  // Only a header, so nothing is left to detect once it is stripped.
  EXPECT_EQ(DetectLanguage("[Events]\n\n"), std::nullopt);
  EXPECT_EQ(DetectLanguage("1234 5678"), std::nullopt);
}

TEST(SortedLanguagesByCount, CountThenCode) {
  // The higher count comes first and equal counts fall back to the code's alphabetical order: "en"
  // and "zh" both have 2, so "en" leads.
  EXPECT_EQ(SortedLanguagesByCount({{"zh", 2}, {"en", 2}, {"ja", 5}, {"ko", 1}}),
            (std::vector<std::string>{"ja", "en", "zh", "ko"}));
  EXPECT_TRUE(SortedLanguagesByCount({}).empty());
}

// A Chinese keyword wins wherever it stands, as in "英文 中文". Aliases such as "chs" are not keywords
// here.
TEST(InferLanguageFromSubtitleTitle, Keywords) {
  struct Case {
    std::string title;
    std::optional<std::string> code;
  };
  const Case cases[] = {
      {"某某字幕组", "zh"}, {"简英双语", "zh"},  {" 英字 ", "en"},      {"日文", "ja"},
      {"韩字", "ko"},       {"英文 中文", "zh"}, {"chs", std::nullopt}, {"  ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InferLanguageFromSubtitleTitle(c.title), c.code) << c.title;
}

// Ends each repetition with a newline; a `line` that holds a newline itself counts as several, so
// zh + "\n" + en repeated 3 times makes six lines.
std::string Lines(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

TEST(AnalyzeContent, BilingualRules) {
  const std::string zh = "这是我们一起生活的城市";
  const std::string zh_short = "这里";
  const std::string en = "This is the city where we live together";
  const std::string ja = "これは私たちの町です";
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> detected;
    std::string language, second, variant;
    bool bilingual;
  };
  // The first row shows that a detected "en" doesn't override Chinese lines of equal number. Among
  // 40 Chinese lines a lone "Hi" is treated as stray, while "Hi" and "Bob" together give a second
  // language. One Japanese line against three Chinese ones is enough as well. The variant stays
  // empty unless the main language is Chinese.
  const Case cases[] = {
      {"alternating zh and en", Lines(zh + "\n" + en, 3), "en", "zh", "en", "simplified", true},
      {"one stray English line", Lines(zh, 40) + "Hi\n", std::nullopt, "zh", "", "simplified", false},
      {"six Latin letters make it bilingual", Lines(zh, 40) + "Hi\n" + "Bob\n", "zh", "zh", "en", "simplified", true},
      {"zh 3 ja 1", Lines(zh, 3) + ja + "\n", std::nullopt, "zh", "ja", "simplified", true},
      {"Japanese file", Lines(ja, 5), std::nullopt, "ja", "", "", false},
      {"English file", Lines(en, 5), std::nullopt, "en", "", "", false},
      {"one line", zh_short, std::nullopt, "zh", "", "simplified", false},
      {"nothing", "[Events]\n", std::nullopt, "", "", "", false},
  };
  for (const auto& c : cases) {
    ContentAnalysis got = AnalyzeContent(c.text, c.detected);
    EXPECT_EQ(got.Language, c.language) << c.name;
    EXPECT_EQ(got.SecondaryLanguage, c.second) << c.name;
    EXPECT_EQ(got.ChineseVariant, c.variant) << c.name;
    EXPECT_EQ(got.IsBilingual, c.bilingual) << c.name;
  }
}

TEST(ChineseVariant, ScriptsAndMissingConverters) {
  EXPECT_EQ(DetectChineseVariant("這是我們一起生活的城市"), "traditional");
  EXPECT_EQ(DetectChineseVariant("这是我们一起生活的城市"), "simplified");
  // These characters are written alike in both scripts, so neither variant can be claimed.
  EXPECT_EQ(DetectChineseVariant("中文 人口 大山"), "");
  EXPECT_EQ(DetectChineseVariant(""), "");
  // A text cut inside a character (OpenCC reads past such an end).
  EXPECT_EQ(DetectChineseVariant("這是我們\xE5\x9F"), "traditional");
  EXPECT_EQ(DetectChineseVariant("这是\xE5"), "simplified");

  // The two converters are used by the calls below, where a null one would silently turn them into
  // the missing-converter cases.
  ASSERT_NE(GetT2SConverter(), nullptr);
  ASSERT_NE(GetS2TConverter(), nullptr);
  EXPECT_EQ(ScriptConverter::Open("zeq-no-such-config.json"), nullptr);
  // Without "t2s" no text gets a variant, even though "s2t" works.
  EXPECT_EQ(DetectChineseVariant("这是我们一起生活的城市", nullptr, GetS2TConverter()), "");
  // Traditional text is recognised through "t2s" alone; simplified text needs "s2t" too, and
  // without it the answer is empty, not a guess.
  EXPECT_EQ(DetectChineseVariant("這是我們一起生活的城市", GetT2SConverter(), nullptr), "traditional");
  EXPECT_EQ(DetectChineseVariant("这是我们一起生活的城市", GetT2SConverter(), nullptr), "");
}

}  // namespace content_analysis_test_cc
}  // namespace
}  // namespace mediaprobe::subtitle
