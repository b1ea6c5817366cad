/*
 * Tests the text side of title cleaning: telling scripts apart, splitting a mixed title into its
 * local and foreign halves, and removing release noise from a title. The functions work on plain
 * strings or tokens, so no parse context is built. CleanTitle takes its noise words as an
 * argument; its table uses the default options, so changing those defaults can change the expected
 * titles here. Most tables pair inputs that differ slightly, to fix where a rule stops applying.
 */
#include <gtest/gtest.h>

#include "medianame/options.h"
#include "medianame/postprocess/clean_title.h"
#include "medianame/postprocess/scripts.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"

namespace medianame {
namespace {
namespace title_clean_test_cc {

using postprocess::CleanTitle;

// Empty text and bare digits belong to no script, so "" is not local and "1917" is neither foreign
// nor mixed. Accented letters count as foreign and kana as local.
TEST(TitleScriptsTest, Classes) {
  EXPECT_FALSE(postprocess::IsPureLocalTitle(""));
  EXPECT_FALSE(postprocess::IsPureForeignSearchTitle("1917"));
  EXPECT_FALSE(postprocess::IsMixedSearchTitle("1917"));
  EXPECT_TRUE(postprocess::IsMixedSearchTitle("Amélie 天使爱美丽"));
  EXPECT_TRUE(postprocess::IsPureLocalTitle("ポケモン"));
  EXPECT_TRUE(postprocess::IsPureForeignSearchTitle("Amélie"));
  EXPECT_TRUE(postprocess::IsAllCapsLatinTitle("BLEACH"));
  // Digits inside a word are allowed, as in "R2D2", but a word made only of digits fails the whole
  // title, as "THE MATRIX 2" shows. One lowercase letter is also enough to fail it.
  EXPECT_TRUE(postprocess::IsAllCapsLatinTitle("X-MEN R2D2"));
  EXPECT_FALSE(postprocess::IsAllCapsLatinTitle("THE MATRIX 2"));
  EXPECT_FALSE(postprocess::IsAllCapsLatinTitle("BLEACH 千年血戦篇"));
  EXPECT_FALSE(postprocess::IsAllCapsLatinTitle("  "));
  EXPECT_FALSE(postprocess::IsAllCapsLatinTitle("BLEACH x"));
  EXPECT_FALSE(postprocess::IsAllCapsLatinTitle("BLEACH 2 BLEACH"));
  // The ideographic space separates words just as an ASCII blank does, and outer blanks are
  // ignored.
  EXPECT_TRUE(postprocess::IsAllCapsLatinTitle("  BLEACH\u3000X  "));
  EXPECT_TRUE(postprocess::IsStandaloneNumericToken("１２"));
  EXPECT_FALSE(postprocess::IsStandaloneNumericToken("12a"));
}

TEST(TitleScriptsTest, TextFunctions) {
  struct Case {
    std::string in, compact, leading, trailing;
  };
  // An empty leading or trailing result means that no number was removed, not that the title is
  // empty. Compacting is all or nothing: "龙珠 超" loses its blank, but a digit or Latin letter
  // anywhere leaves the text untouched, so "龙珠 超 Z" keeps both blanks and " 鬼灭之刃 2 " even its
  // outer ones.
  const std::vector<Case> cases = {
      {"龙珠 超", "龙珠超", "", ""},
      {"寄生虫 기생충", "寄生虫기생충", "", ""},
      {"鬼灭之刃 2", "鬼灭之刃 2", "", "鬼灭之刃"},
      {"鬼灭之刃2", "鬼灭之刃2", "", "鬼灭之刃"},
      {"龙珠 超 Z", "龙珠 超 Z", "", ""},
      {"   ", "", "", ""},
      {"12 Monkeys", "12 Monkeys", "Monkeys", ""},
      {"2012世界末日", "2012世界末日", "", ""},
      {"名侦探柯南 1000", "名侦探柯南 1000", "", ""},
      {"某剧 21", "某剧 21", "", ""},
      {"剧3", "剧3", "", ""},
      {" 龙珠 超 ", "龙珠超", "", ""},
      {" 鬼灭之刃 2 ", " 鬼灭之刃 2 ", "", "鬼灭之刃"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(postprocess::CompactCJKSpaces(c.in), c.compact) << c.in;
    EXPECT_EQ(postprocess::StripLeadingNumber(c.in), c.leading) << c.in;
    EXPECT_EQ(postprocess::StripTrailingCJKNumber(c.in), c.trailing) << c.in;
  }
}

TEST(TitleScriptsTest, FirstPart) {
  struct Case {
    std::string_view in;
    bool (*is_break)(char32_t);
    std::string_view want;
  };
  // Leading break characters are skipped before the part begins, so "[4K].Movie" gives "4K" and
  // not an empty part. Text made only of breaks gives an empty one.
  const std::vector<Case> cases = {
      {"  The Matrix", util::IsSpace, "The"},
      {"\u3000流浪地球 2", util::IsSpace, "流浪地球"},
      {"[4K].Movie", tokenize::IsSeparator, "4K"},
      {"Spider-Man", tokenize::IsSeparator, "Spider"},
      {" \t", util::IsSpace, ""},
      {"", tokenize::IsSeparator, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(postprocess::FirstPart(c.in, c.is_break), c.want) << c.in;
}

TEST(TitleScriptsTest, SplitMixedTitle) {
  struct Case {
    std::string in, local, foreign, combined;
  };
  // Combined puts the local half first whatever the input order: "Frozen 冰雪奇缘 2019" becomes "冰雪奇缘
  // Frozen 2019". It stays empty when one half is missing. A number goes with the text before it
  // only at the start: "2019 冰雪奇缘" stays local, while the 2 after 流浪地球 moves to the foreign half.
  // Pack and audio notes such as 全24集 are dropped from both halves.
  const std::vector<Case> cases = {
      {"流浪地球 The Wandering Earth", "流浪地球", "The Wandering Earth", "流浪地球 The Wandering Earth"},
      {"流浪地球 2 The Wandering Earth 2", "流浪地球", "2 The Wandering Earth 2", "流浪地球 2 The Wandering Earth 2"},
      {"1917", "1917", "", ""},
      {"Frozen 冰雪奇缘 2019", "冰雪奇缘", "Frozen 2019", "冰雪奇缘 Frozen 2019"},
      {"2019 冰雪奇缘 Frozen", "2019 冰雪奇缘", "Frozen", "2019 冰雪奇缘 Frozen"},
      {"某剧 全24集 国粤音轨 Show", "某剧", "Show", "某剧 Show"},
      {"The Matrix", "", "The Matrix", ""},
      {"12 Monkeys", "", "12 Monkeys", ""},
      {"- Show", "-", "Show", "- Show"},
  };
  for (const Case& c : cases) {
    postprocess::MixedTitle m = postprocess::SplitMixedTitle(c.in);
    EXPECT_EQ(m.Local, c.local) << c.in;
    EXPECT_EQ(m.Foreign, c.foreign) << c.in;
    EXPECT_EQ(m.Combined, c.combined) << c.in;
  }
}

TEST(CleanTitleTest, Table) {
  const postprocess::NoiseWords noise(DefaultOptions().NoiseWords);
  // A hyphen between blanks survives only while both neighbours do: "Naruto - Shippuden" keeps it,
  // "A - 1080p B" becomes "A B", and the one inside "Spider-Man" turns into a blank. Some tags are
  // kept when nothing else is left, such as "4K", "剧集" and "2019版", while "HDR" and "字幕" clean to
  // nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"流浪地球 The Wandering Earth", "流浪地球 The Wandering Earth"},
      {"某剧 第二季", "某剧"},
      {"某剧 Season 2", "某剧"},
      {"某剧 S01", "某剧"},
      {"Show S01E02", "Show S01E02"},
      {"1080p WEB BluRay", ""},
      {"某剧 WEB-DL", "某剧 DL"},
      {"外挂中英字幕", ""},
      {"字幕", ""},
      {"某剧 国粤双语", "某剧"},
      {"某剧国粤音轨", "某剧"},
      {"某剧 全24集", "某剧"},
      {"某剧 12集 国语版 1080P", "某剧"},
      {"某剧 12集 国语版 1080p", "某剧 12集 国语版"},
      {"某剧 第3部", "某剧"},
      {"某剧 国配剧集 共40集", "某剧"},
      {"某剧剧集", "某剧"},
      {"剧集", "剧集"},
      {"某片 2019版", "某片"},
      {"2019版", "2019版"},
      {"时长 90", ""},
      {"12TGC", "12 TGC COLLECTION"},
      {"TGC SPECIAL COLLECTION", "TGC COLLECTION"},
      {"12 TGC SPECIAL", "12TGC COLLECTION"},
      {"4K DoVi 某剧", "某剧"},
      {"60FPS 某剧", "某剧"},
      {"120帧 某剧", "某剧"},
      {"60FPX 某剧", "60FPX 某剧"},
      {"4K", "4K"},
      {"HDR", ""},
      {"Kamen Rider 剧场版", "Kamen Rider"},
      {"国语原声 Blade Runner", "Blade Runner"},
      {"流浪地球 Blade Runner", "流浪地球 Blade Runner"},
      {"Naruto - Shippuden", "Naruto - Shippuden"},
      {"Spider-Man", "Spider Man"},
      {"A - 1080p B", "A B"},
      {"某剧 第二季12", "某剧"},
      {"wwwxyz 某剧", "某剧"},
      {"某剧 cn", "某剧"},
      {"某剧 cnn", "某剧 cnn"},
      {"[1080p][某剧]", "某剧"},
      {"Show COMPLETE 无广告", "Show"},
      {"Show Season 2 COMPLETE", "Show"},
      {"4K HDR Show 1080", "Show"},
      {"2K60FPS", ""},
      {"Show 4K60FPS", "Show"},
      {"某剧 全集 无广告", "某剧"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanTitle(in, noise), want) << in;
}

TEST(CleanTitleTest, FullPackTokenKeptBeforeAudioTrack) {
  const std::vector<std::string> noise = DefaultOptions().NoiseWords;
  // Offsets count bytes, not characters: 全24集 takes 3 + 2 + 3 = 8, and the four characters of 国粤音轨
  // take 12, from 9 to 21.
  std::vector<model::Token> kept = {{"全24集", 0, 8}, {"国粤音轨", 9, 21}};
  std::vector<model::Token> dropped = {{"全24集", 0, 8}, {"Extra", 9, 14}, {"国粤音轨", 15, 27}};
  EXPECT_TRUE(postprocess::ShouldKeepContextualFullPack(kept, 0));
  // The audio track has to follow directly; "Extra" in between is enough for the pack token to be
  // dropped.
  EXPECT_FALSE(postprocess::ShouldKeepContextualFullPack(dropped, 0));
}

TEST(CleanTitleTest, ConfiguredNoiseWords) {
  // The short word "cn" must equal the whole token, so "cnn" is no noise, whereas the longer
  // "zqmovie" is also found inside "xzqmoviex".
  EXPECT_TRUE(postprocess::IsNoiseToken("cn", postprocess::NoiseWords({"cn"})));
  EXPECT_FALSE(postprocess::IsNoiseToken("cnn", postprocess::NoiseWords({"cn"})));
  EXPECT_TRUE(postprocess::IsNoiseToken("xzqmoviex", postprocess::NoiseWords({"zqmovie"})));
  // With an empty list the same word passes, which shows that the match came from the
  // configuration and not from a built-in rule.
  EXPECT_FALSE(postprocess::IsNoiseToken("zqmovie", postprocess::NoiseWords({})));
}

}  // namespace title_clean_test_cc
}  // namespace
}  // namespace medianame
