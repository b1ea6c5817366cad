#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/tokenize/tokenize.h"

namespace medianame {
namespace {
namespace brackets_test_cc {

using ::testing::ElementsAre;

std::vector<std::string> Contents(const std::vector<model::Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(b.Content);
  return out;
}

TEST(BracketsTest, BlocksDoNotNestAndNeedACloser) {
  EXPECT_THAT(Contents(brackets::Blocks("x[a[b]c]")), ElementsAre("a[b"));
  EXPECT_TRUE(brackets::Blocks("Movie (1080p").empty());
  auto blocks = brackets::Blocks("【字幕组】[某剧][05](1080p)");
  EXPECT_THAT(Contents(blocks), ElementsAre("字幕组", "某剧", "05", "1080p"));
  EXPECT_EQ(blocks[0].Open, "【");
  EXPECT_EQ(blocks[0].Close, U'】');
  EXPECT_EQ(blocks[0].ContentStart, 3);
  EXPECT_EQ(blocks[1].Start, blocks[0].End);
  EXPECT_THAT(Contents(brackets::LeadingBlocks("【字幕组】[某剧][05](1080p)")),
              ElementsAre("字幕组", "某剧", "05", "1080p"));
  EXPECT_THAT(Contents(brackets::LeadingBlocks("  [A] [B] x [C]")), ElementsAre("A", "B"));
  EXPECT_TRUE(brackets::LeadingBlocks("x [A]").empty());
}

TEST(BracketsTest, LeadingGroupAndMetadataStrip) {
  const std::string stem = "[Moe-Studio] 某剧 [Ma10p_1080p]";
  EXPECT_EQ(brackets::LeadingGroup(stem), "Moe-Studio");
  EXPECT_EQ(brackets::StripMetadataBlocks(stem, {}), " 某剧 ");
  EXPECT_EQ(brackets::LeadingGroup("【某剧】[05]"), "");
  auto tokens = tokenize::Tokenize(stem);
  EXPECT_THAT(brackets::MetadataTokenIndices(brackets::Blocks(stem), tokens, {}), ElementsAre(0, 1, 3, 4));
  EXPECT_EQ(brackets::LeadingBlockTokenEnd(stem, tokens), 2);
  EXPECT_EQ(brackets::LeadingBlockTokenEnd("Show 05", tokenize::Tokenize("Show 05")), 1);
  EXPECT_EQ(brackets::LeadingBlockTokenEnd("", {}), 0);
}

struct ContentCase {
  std::string content;
  bool group;
  bool metadata;
};

TEST(BracketsTest, GroupAndMetadataContent) {
  const std::vector<ContentCase> cases = {
      {"VCB-Studio", true, true},
      {"AB&CD", true, true},
      {"A&B", false, false},
      {"ABC&", false, false},
      {"Fan-Subs", true, true},
      {"Fansubs", false, false},
      {"popgo", true, true},
      {"1080p HEVC", false, true},
      {"简繁英字幕", false, true},
      {"www.example.com", false, true},
      {"01-12", false, true},
      {"全24集", false, true},
      {"NCOP01", false, true},
      {"某剧", false, false},
      {"", false, true},
      {"The Title 1080p", false, false},
      // A list is metadata when every item is.
      {"Some Fansub, 720p", false, true},
      {"Jet Li, Donnie Yen", false, false},
      {"Some Fansub", true, true},
      {"BIG5", false, true},
      // Release-word shapes: sizes, checksums, ranges and numbered specials
      // hold only so many digits.
      {"1920x1080", false, true},
      {"1920x10800", false, false},
      {"10800p", false, false},
      {"01~12", false, true},
      {"12345-6", false, false},
      {"DEADBEEF", false, true},
      {"deadbeeg", false, false},
      {"OVA12", false, true},
      {"ova12345", false, false},
      {"全12345集", false, false},
      {"Incomplete", false, true},
      {"HEVC x264 AAC", false, true},
      // Long s and the Kelvin sign match s and k without case.
      {"\u017Fp01", false, true},
      {"2\u212A", false, true},
      // Group words end the content, after a blank, dash or underscore; a
      // fansub word only after a blank.
      {"Leopard-Raws", true, true},
      {"x_sub", true, true},
      {"ohnoraws", false, false},
      {"Some-Fansub", false, false},
      {"Some Fan\u017Fubs", true, true},
      // Known names and group words in any case, and a compound of names.
      {" MGRT ", true, true},
      {"TxxZ", true, true},
      {"MGRTX", false, false},
      {"FAN-SUBS", true, true},
      {"MGRP+TXXZ", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brackets::IsGroupContent(c.content), c.group) << c.content;
    EXPECT_EQ(brackets::IsMetadataContent(c.content, {}), c.metadata) << c.content;
    // A caller that has found no group asks for the rest of the test alone.
    if (!c.group) {
      EXPECT_EQ(brackets::IsNonGroupMetadataContent(Trim(c.content), {}), c.metadata) << c.content;
    }
  }
}

TEST(BracketsTest, NoiseWordsShortWholeLongInside) {
  EXPECT_TRUE(brackets::IsMetadataContent("www", {"www"}));
  EXPECT_FALSE(brackets::IsMetadataContent("wwwx", {"www"}));
  EXPECT_TRUE(brackets::IsMetadataContent("xsitelabelx", {"sitelabel"}));
}

// A noise word of up to three characters must be the whole (lowered) text; a
// longer one may stand anywhere in it, Latin or CJK.
TEST(BracketsTest, MatchesNoiseWordTable) {
  const std::vector<std::string> words = {"www", "zqmovie", "泽评", "泽其字幕组", "发布"};
  struct Case {
    std::string lowered;
    bool noise;
  };
  const std::vector<Case> cases = {
      {"www", true},       {"wwwx", false},          {"zqmovie", true},
      {"xzqmovie", true},  {"zqmoviex", true},       {"zqmovi", false},
      {"zq.movie", false}, {"ezqmoviz", false},      {"泽评", true},
      {"泽评榜", false},   {"【泽其字幕组】", true}, {"泽其字幕", false},
      {"发布", true},      {"最新发布", false},      {"", false},
      {"\xe6\xb3", false},
  };
  const brackets::NoiseWordIndex index(words);
  for (const Case& c : cases) {
    EXPECT_EQ(brackets::MatchesNoiseWord(c.lowered, words), c.noise) << c.lowered;
    EXPECT_EQ(index.Matches(c.lowered), c.noise) << "index: " << c.lowered;
  }
}

TEST(BracketsTest, LeadingTitleEpisodeDate) {
  auto found = brackets::LeadingTitleEpisodeDate(brackets::LeadingBlocks("[某剧][12v2][2020.01.05]"));
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Title, "某剧");
  EXPECT_EQ(found.EpisodeText, "12v2");
  EXPECT_EQ(found.Episode, 12);
  EXPECT_FALSE(brackets::LeadingTitleEpisodeDate(brackets::LeadingBlocks("[某剧][00][2020.01.05]")).Found);
  EXPECT_FALSE(brackets::LeadingTitleEpisodeDate(brackets::LeadingBlocks("[某剧][12]")).Found);
  EXPECT_FALSE(brackets::LeadingTitleEpisodeDate(brackets::LeadingBlocks("[VCB-Studio][12][2020.01.05]")).Found);
}

}  // namespace brackets_test_cc
}  // namespace
}  // namespace medianame
