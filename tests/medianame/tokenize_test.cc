/*
 * Tests the first two steps of parsing: cutting a path into segments and a segment's text into
 * tokens. Tokens are split at separators, after which certain neighbours are joined again, such as
 * the sides of an episode range or a decimal number. A token therefore carries its own text plus
 * its span in the source, and the two can differ. ForEachToken must visit exactly what Tokenize
 * lists, and path splitting decides which text, the stem, is tokenized at all.
 */
#include "medianame/tokenize/tokenize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "medianame/pathsplit/split.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace tokenize_test_cc {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> Texts(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& t : tokenize::Tokenize(text)) out.push_back(t.Text);
  return out;
}

struct TokenCase {
  std::string input;
  std::vector<std::string> tokens;
};

TEST(TokenizeTest, SplitsAndJoins) {
  // Whether neighbours join depends on form and place. "5.1" joins after AAC, but in "DD5.1" the
  // left part is no plain number. "12.25" joins at the start and not after a title. Ranges join up
  // to three digits a side, and with four only when 集 follows. Joining runs left to right and uses
  // each number once, so "01-02-03" gives "01-02" and "03".
  const std::vector<TokenCase> cases = {
      {"Movie.2019.1080p.WEB-DL", {"Movie", "2019", "1080p", "WEB", "DL"}},
      {"AAC.5.1", {"AAC", "5.1"}},
      {"DD5.1", {"DD5", "1"}},
      {"12.25.Title", {"12.25", "Title"}},
      {"Title.12.25", {"Title", "12", "25"}},
      {"01-12", {"01-12"}},
      {"001-120", {"001-120"}},
      {"0001-0120", {"0001", "0120"}},
      {"0001-0120集", {"0001-0120集"}},
      {"S01E01-E02", {"S01E01-E02"}},
      {"E01-E02", {"E01", "E02"}},
      {"01 - 12", {"01-12"}},
      {"01-02-03", {"01-02", "03"}},
      {"某剧【第3集】", {"某剧", "第3集"}},
      {"a~b&c!·★", {"a~b&c!·★"}},
      {"《名》「甲」、乙，丙：丁；戊（己）", {"名", "甲", "乙", "丙", "丁", "戊", "己"}},
      {" ._-[]{}|\\/", {}},
      // The full-width slash and bar separate like their ASCII forms.
      {"某航线／Some｜Lane", {"某航线", "Some", "Lane"}},
      // Blanks past ASCII separate; bytes that are no character belong to
      // the word they stand in.
      {"甲\u3000乙\u00A0丙\u2003丁\u1680戊", {"甲", "乙", "丙", "丁", "戊"}},
      {"\xE4（甲\xBF 乙\xE3", {"\xE4", "甲\xBF", "乙\xE3"}},
      // An entry or volume number inside a name is one token; opening the
      // name it is a list's number, and a longer number stays apart.
      {"Blue Ship No.7 Vol.01", {"Blue", "Ship", "No.7", "Vol.01"}},
      {"No.62 Show", {"No", "62", "Show"}},
      {"Show No.2019", {"Show", "No", "2019"}},
      // Full-width digits read as ASCII ones, alone or not at all.
      {"Show - １５８ 第１２集", {"Show", "158", "第１２集"}},
  };
  for (const auto& c : cases) EXPECT_THAT(Texts(c.input), ElementsAreArray(c.tokens)) << c.input;
}

TEST(TokenizeTest, JoinedTokenSpansBothWords) {
  auto layout = tokenize::Tokenize("AAC.5.1");
  ASSERT_EQ(layout.size(), 2u);
  EXPECT_EQ(layout[1].Start, 4);
  EXPECT_EQ(layout[1].End, 7);

  auto range = tokenize::Tokenize("Show 01 - 12 x");
  ASSERT_EQ(range.size(), 3u);
  EXPECT_EQ(range[1].Text, "01-12");
  // The span covers the source text "01 - 12", 7 bytes, while the token's text has only 5. Code
  // that cuts the source must use Start and End, never the length of Text.
  EXPECT_EQ(range[1].Start, 5);
  EXPECT_EQ(range[1].End, 12);
}

// The walk over the tokens sees what Tokenize lists, joins included, and
// ends where the visitor asks.
TEST(TokenizeTest, ForEachTokenWalksTheTokens) {
  const std::string text = "[Grp] Show 01 - 12 AAC.5.1 x";
  std::vector<model::Token> seen;
  tokenize::ForEachToken(text, [&](std::string_view t, int start, int end) {
    // Copied into a string because a joined token like "01-12" does not occur in the input, so the
    // view need not point into it.
    seen.push_back({std::string(t), start, end});
    return true;
  });
  const std::vector<model::Token> listed = tokenize::Tokenize(text);
  ASSERT_EQ(seen.size(), listed.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].Text, listed[i].Text);
    EXPECT_EQ(seen[i].Start, listed[i].Start);
    EXPECT_EQ(seen[i].End, listed[i].End);
  }

  std::vector<std::string> until_range;
  tokenize::ForEachToken(text, [&](std::string_view t, int, int) {
    until_range.emplace_back(t);
    // Returning false stops the walk, but only after the current token has been delivered, so the
    // range itself is still in the result.
    return t != "01-12";
  });
  EXPECT_THAT(until_range, ElementsAre("Grp", "Show", "01-12"));
}

TEST(TokenizeTest, NormalizeTitle) {
  // Titles are rebuilt from the tokens with single blanks, which is why the range comes out closed
  // up as "01-12".
  EXPECT_EQ(tokenize::NormalizeTitle("  Show_Name.01 - 12 "), "Show Name 01-12");
  EXPECT_EQ(tokenize::NormalizeTitle("..."), "");
}

TEST(PathSplitTest, SegmentsStemsAndFiles) {
  // Backslashes split like slashes, the doubled slash adds no empty segment, outer blanks are
  // trimmed, and the extension matches in any case.
  auto segs = pathsplit::Split(" Shows\\Show//Season 1/Show.S01E01.MKV ");
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0].Raw, "Shows");
  EXPECT_EQ(segs[2].Index, 2);
  EXPECT_FALSE(segs[2].IsFile);
  EXPECT_TRUE(segs[3].IsFile);
  EXPECT_EQ(segs[3].Stem, "Show.S01E01");
  EXPECT_THAT(testing::TokenTexts(segs[3]), ElementsAre("Show", "S01E01"));
  EXPECT_EQ(pathsplit::Split("Shows/Show/Season 1/Show.S01E01.MKV").size(), 4u);
}

TEST(PathSplitTest, OtherExtensionsStayInTheStem) {
  auto sub = pathsplit::Split("Show/Show.S01E01.srt");
  // IsFile depends on a known video extension, not on being last in the path. An unknown one such
  // as ".srt" stays in the stem and will be tokenized with it.
  EXPECT_FALSE(sub.back().IsFile);
  EXPECT_EQ(sub.back().Stem, "Show.S01E01.srt");
  auto folder = pathsplit::Split("Show.2019/x");
  EXPECT_EQ(folder[0].Stem, "Show.2019");
}

TEST(PathSplitTest, CopyMarkersRemoved) {
  EXPECT_EQ(pathsplit::Split("Movie (1).mkv")[0].Stem, "Movie");
  // Several markers are removed in turn, in full-width brackets or with inner blanks too. Only the
  // number 1 counts as a copy marker; "(2)" and "(10)" stay, since they may belong to the name.
  EXPECT_EQ(pathsplit::Split("Movie（1） ( 1 ).mp4")[0].Stem, "Movie");
  EXPECT_EQ(pathsplit::Split("Movie (10).mkv")[0].Stem, "Movie (10)");
  EXPECT_EQ(pathsplit::Split("Movie (2).mkv")[0].Stem, "Movie (2)");
}

TEST(PathSplitTest, SeparatorsOnlyGiveNothing) {
  EXPECT_TRUE(pathsplit::Split("/").empty());
  EXPECT_TRUE(pathsplit::Split(" \\ / ").empty());
}

}  // namespace tokenize_test_cc
}  // namespace
}  // namespace medianame
