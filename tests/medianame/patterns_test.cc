#include "medianame/rules/patterns.h"

#include <gtest/gtest.h>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/packtail/packtail.h"
#include "medianame/pathsplit/split.h"
#include "medianame/rules/shared_tests.h"
#include "medianame/tokenize/tokenize.h"

namespace medianame {
namespace {

// Every pattern table compiles on first use and ends the process when one
// of its patterns does not; touching each table here proves they all do.
TEST(PatternTablesTest, EveryTableCompiles) {
  EXPECT_TRUE(rules::Patterns().season_episode.re().ok());
  EXPECT_EQ(tokenize::Tokenize("AAC.5.1").size(), 2u);
  EXPECT_EQ(pathsplit::Split("a (1).mkv")[0].Stem, "a");
  EXPECT_TRUE(brackets::IsMetadataContent("1080p", {}));
  EXPECT_TRUE(brackets::LeadingTitleEpisodeDate("[a][1][2020.01.01]").Found);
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
      {&p.season_episode, "S001E02", false},
      {&p.resolution_word, "2k", true},
      {&p.resolution_word, "4K", true},
      {&p.resolution_word, "1080i", true},
      {&p.resolution_word, "1280x720", true},
      {&p.resolution_word, "1080x", false},
      {&p.source_word, "WEB-DL", true},
      {&p.cross_episode, "1x05x06", true},
      {&p.cjk_episode, "第十二话", true},
      {&p.audio_word, "5.1", true},
      {&p.audio_word, "5x1", false},
      {&p.crc, "ABCD1234", true},
      {&p.opening_ending, "ncedep3", true},
      {&p.course_part, "P1000", false},
      {&p.season_only_folder, "Season 1 [1080p]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.pattern->Test(c.text), c.matches) << c.pattern->re().pattern() << " " << c.text;
}

TEST(SharedTestsTest, ReasonableYearFollowsTheClock) {
  EXPECT_TRUE(rules::IsReasonableYear("2028", 2026));
  EXPECT_FALSE(rules::IsReasonableYear("2029", 2026));
  EXPECT_TRUE(rules::IsReasonableYear("2029", 2027));
  EXPECT_FALSE(rules::IsReasonableYear("1879", 2026));
  EXPECT_TRUE(rules::IsReasonableYear("1880", 2026));
  EXPECT_FALSE(rules::IsReasonableYear("02019", 2026));
}

TEST(SharedTestsTest, WordTests) {
  EXPECT_TRUE(rules::IsRomanSequelToken("XII"));
  EXPECT_TRUE(rules::IsRomanSequelToken(" xii "));
  EXPECT_FALSE(rules::IsRomanSequelToken("II"));
  EXPECT_FALSE(rules::IsRomanSequelToken("XI"));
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

}  // namespace
}  // namespace medianame
