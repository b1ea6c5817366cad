/*
 * Runs the per-segment episode pass on short paths and compares the evidence and masks it leaves
 * in the parse context. Local builds the context and applies the rules to it, then EpisodeEvidence
 * turns the season and episode findings into text lines that the tables can list. The later tests
 * skip that path and call AddEpisode, CJKNumber and the marker predicates directly, so a failure
 * there points at a helper and not at the interplay of the rules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "medianame/rules/episode_rule.h"
#include "medianame/rules/release_rule.h"
#include "medianame/rules/special_rule.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace episode_local_test_cc {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The local pass after the release and special rules, as in a parse.
model::ParseContext Local(std::string_view path) {
  model::ParseContext ctx = testing::ContextFor(path);
  rules::ReleaseRule({}).Apply(ctx);
  rules::SpecialRule().Apply(ctx);
  // The loop holds references into ctx.Segments while the pass writes to ctx, so the pass may add
  // evidence and masks but must not resize the segment list.
  for (const model::Segment& seg : ctx.Segments) rules::ApplyEpisodeLocalSegment(ctx, seg);
  return ctx;
}

// Keeps the order in which the findings were added, so the ElementsAre checks also fix that order:
// season, then episode, then range. Other kinds, such as a year from the release rule, are
// dropped.
std::vector<std::string> EpisodeEvidence(const model::ParseContext& ctx, int segment) {
  std::vector<std::string> out;
  for (const model::Evidence& ev : ctx.Evidence) {
    bool episodic = ev.Kind == model::EvidenceKind::kSeason || ev.Kind == model::EvidenceKind::kEpisode ||
                    ev.Kind == model::EvidenceKind::kEpisodeRange;
    if (ev.Segment == segment && episodic) out.push_back(testing::Describe(ev));
  }
  return out;
}

struct LocalCase {
  std::string path;
  std::vector<std::string> evidence;  // season, episode and range evidence of the last segment
};

// Each line reads kind, text, value, token span, rule, strength. In Show.S01E02 the title is token
// 0, so both findings sit at [1,2); the season keeps its text 01 with the value 1, while the
// episode text is the plain number. A range has its last episode as value and a strength 5 below
// that of its episode, as in 100 and 95 or 96 and 91.
TEST(EpisodeLocalTest, Table) {
  // Rows with an empty list matter as much as the others. S00 alone gives no season although
  // S00E00 does, a year after Season is no season number, and 05-06 after 2020 is no episode range
  // while the same token without the year is. A number too large to hold, as in the last row,
  // still yields an episode, with the value 0.
  const std::vector<LocalCase> cases = {
      {"Show.S01E02.mkv", {"season 01 1 [1,2) episode.sxxexx 100", "episode 2 2 [1,2) episode.sxxexx 100"}},
      {"Show.S01E01-E03.mkv",
       {"season 01 1 [1,2) episode.sxxexx 100", "episode 1 1 [1,2) episode.sxxexx 100",
        "episode_range 1-3 3 [1,2) episode.sxxexx 95"}},
      {"Show 1x05.mkv", {"season 1 1 [1,2) episode.xxx 96", "episode 5 5 [1,2) episode.xxx 96"}},
      {"Show 1x05x06.mkv",
       {"season 1 1 [1,2) episode.xxx 96", "episode 5 5 [1,2) episode.xxx 96",
        "episode_range 5-6 6 [1,2) episode.xxx 91"}},
      {"Show S00E00.mkv", {"season 00 0 [1,2) episode.sxxexx 100", "episode 0 0 [1,2) episode.sxxexx 100"}},
      {"某剧S02E03.mkv",
       {"season 02 2 [0,1) episode.embedded_sxxexx 98", "episode 3 3 [0,1) episode.embedded_sxxexx 98"}},
      {"ABCS02E03.mkv",
       {"season 02 2 [0,1) episode.embedded_sxxexx 98", "episode 3 3 [0,1) episode.embedded_sxxexx 98"}},
      {"123S02E03.mkv", {}},
      {"Show EP07.mkv", {"episode 7 7 [1,2) episode.ep 90"}},
      {"Show E07.mkv", {"episode 7 7 [1,2) episode.e 85"}},
      {"Show 第07集.mkv", {"episode 7 7 [1,2) episode.cjk_token 95"}},
      {"Show 第十二话.mkv", {"episode 12 12 [1,2) episode.cjk_token 95"}},
      {"第一百零五回.mkv", {"episode 105 105 [0,1) episode.cjk_token 95"}},
      {"某剧第3集.mkv", {"episode 3 3 [0,1) episode.cjk_title_suffix 94"}},
      {"第3集Finale.mkv", {"episode 3 3 [0,1) episode.cjk_title_suffix 94"}},
      {"某剧~第3集大结局.mkv", {"episode 3 3 [0,1) episode.cjk_title_suffix 94"}},
      {"第3集第4集.mkv", {}},
      {"某剧第3集大结局.mkv", {}},
      {"某剧【第3集】.mkv", {"episode 3 3 [1,2) episode.cjk_token 95"}},
      {"某剧第1季第2集.mkv", {"episode 2 2 [0,1) episode.cjk_title_suffix 94"}},
      {"某剧 第1季 第2集.mkv",
       {"season 1 1 [1,2) episode.cjk_season_context 60", "episode 2 2 [2,3) episode.cjk_token 95"}},
      {"某剧 第二季.mkv", {"season 二 2 [1,2) episode.cjk_season_context 60"}},
      {"某剧Ⅱ1080p.mkv", {"season 2 2 [0,1) episode.roman_attached_season_context 62"}},
      {"Show Season 2.mkv", {"season 2 2 [1,3) episode.season_context 65"}},
      {"Show S2.mkv", {"season 2 2 [1,2) episode.season_context 65"}},
      {"Show S00.mkv", {}},
      {"Show Season 2019.mkv", {}},
      {"剧名.2020.05-06.mkv", {}},
      {"剧名.05-06.mkv", {"episode_range 05-06 6 [1,2) episode.range_context 50"}},
      {"第999999999999集.mkv", {"episode 0 0 [0,1) episode.cjk_token 95"}},
  };
  for (const auto& c : cases) {
    model::ParseContext ctx = Local(c.path);
    // Segment 0 is also the last segment because no path in the table has a folder. A row with one
    // would need another index here.
    EXPECT_THAT(EpisodeEvidence(ctx, 0), ElementsAreArray(c.evidence)) << c.path;
  }
}

// S01E02 leaves two findings but one mask, as season and episode share a token. The words Season 2
// are masked as a pair, [1,3), and the x behind them stays free.
TEST(EpisodeLocalTest, MasksFollowTheSteps) {
  model::ParseContext sxxexx = Local("Show.S01E02.mkv");
  EXPECT_THAT(testing::SegmentMasks(sxxexx, 0), ElementsAre("[1,2) episode.sxxexx"));
  model::ParseContext season = Local("Show Season 2 x.mkv");
  EXPECT_THAT(testing::SegmentMasks(season, 0), ElementsAre("[1,3) episode.season_context"));
  // The table shows that 第二季 is recorded as season evidence, yet its token must stay unmasked,
  // unlike that of the English form above.
  model::ParseContext cjk = Local("某剧 第二季.mkv");
  EXPECT_TRUE(testing::SegmentMasks(cjk, 0).empty());
}

// A folder that is nothing but a range is found twice, as a whole segment with strength 58 and as
// a token with 50. Once another word stands beside it, as in 1-12 国语, only the token finding is
// left.
TEST(EpisodeLocalTest, RangeFolders) {
  model::ParseContext whole = Local("01-12/x.mkv");
  EXPECT_THAT(EpisodeEvidence(whole, 0), ElementsAre("episode_range 01-12 12 [0,1) episode.range_context_segment 58",
                                                     "episode_range 01-12 12 [0,1) episode.range_context 50"));
  // Both findings mask the same token and the masks are not merged, so the list has two entries
  // with equal spans.
  EXPECT_THAT(testing::SegmentMasks(whole, 0),
              ElementsAre("[0,1) episode.range_context_segment", "[0,1) episode.range_context"));
  model::ParseContext token = Local("1-12 国语/x.mkv");
  EXPECT_THAT(EpisodeEvidence(token, 0), ElementsAre("episode_range 1-12 12 [0,1) episode.range_context 50"));
}

// The last two arguments are the first and the last episode. 3 to 3 and 5 to 2 add an episode
// alone; 1 to 3 adds a range as well, with strength 80 against 85 for the episode.
TEST(EpisodeLocalTest, AddEpisodeRecordsRangeOnlyWhenItGrows) {
  model::ParseContext ctx = testing::ContextFor("a b c.mkv");
  rules::AddEpisode(ctx, 0, 0, rule_id::kEpisodeE, 3, 3);
  rules::AddEpisode(ctx, 0, 1, rule_id::kEpisodeE, 5, 2);
  rules::AddEpisode(ctx, 0, 2, rule_id::kEpisodeE, 1, 3);
  EXPECT_THAT(testing::FileEvidence(ctx),
              ElementsAre("episode 3 3 [0,1) episode.e 85", "episode 5 5 [1,2) episode.e 85",
                          "episode 1 1 [2,3) episode.e 85", "episode_range 1-3 3 [2,3) episode.e 80"));
  // One mask for each call: the range of the third call shares the mask of its episode.
  EXPECT_EQ(ctx.Masks.size(), 3u);
}

// A rule's row gives its findings their strength and the traits that the
// decision and the candidates read.
TEST(EpisodeLocalTest, RuleRowsGiveStrengthAndTraits) {
  model::ParseContext ctx = testing::ContextFor("a b c d e.mkv");
  rules::AddEpisode(ctx, 0, 0, rule_id::kEpisodeSxxexx, 2, 4);
  EXPECT_THAT(testing::FileEvidence(ctx),
              ElementsAre("episode 2 2 [0,1) episode.sxxexx 100", "episode_range 2-4 4 [0,1) episode.sxxexx 95"));
  // A last episode of 0 lies below the first, so this call and the three after it add one finding
  // each. That makes found[2] to found[5] follow the order of the calls.
  rules::AddEpisode(ctx, 0, 1, rule_id::kEpisodeBareNumber, 1, 0);
  rules::AddEpisode(ctx, 0, 2, rule_id::kEpisodeParentTitleBareFile, 1, 0);
  rules::AddEpisode(ctx, 0, 3, rule_id::kEpisodeWord, 1, 0);
  // This row is built on the spot from a name and a strength, without traits, and its finding must
  // come out with none.
  rules::AddEpisode(ctx, 0, 4, rule_id::RuleRow{"release.year", 50}, 1, 0);
  const std::vector<model::Evidence>& found = ctx.Evidence;
  // An ASSERT, because the checks below index up to found[5] and would read past the end of a
  // shorter list.
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(found[0].Traits, rule_id::kStrongInFile);
  EXPECT_EQ(found[1].Traits, rule_id::kStrongInFile);
  EXPECT_EQ(found[2].Traits, rule_id::kSuppressesFileYear);
  EXPECT_EQ(found[3].Traits, rule_id::kSuppressesFileYear | rule_id::kComposesEpisode);
  EXPECT_EQ(found[4].Traits, rule_id::kNoTraits);
  EXPECT_EQ(found[5].Traits, rule_id::kNoTraits);
}

struct NumberCase {
  std::string text;
  int value;
};

// A unit without a digit before it counts once, so 十二 is 10 + 2 and 百 is 100; 一百零五 is 100 + 5, the
// 零 adding nothing. Plain ASCII digits are read as a number. The result 0 has two meanings, a real
// zero and a number too large to hold, and callers can't tell them apart by value.
TEST(EpisodeLocalTest, CJKNumber) {
  const std::vector<NumberCase> cases = {{"十二", 12}, {"二十", 20}, {"二十五", 25}, {"一百零五", 105},   {"两百", 200},
                                         {"百", 100},  {"零", 0},    {"12", 12},     {"999999999999", 0}, {"1二", 2}};
  for (const auto& c : cases) EXPECT_EQ(rules::CJKNumber(c.text), c.value) << c.text;
}

// The marker needs a number between 第 and 集. The boundary test takes the text before and after the
// marker, and a separator on either side is enough. With none, as for 某剧 and 大结局, it fails, in
// line with the table row 某剧第3集大结局 that yields nothing.
TEST(EpisodeLocalTest, EmbeddedMarkerTests) {
  EXPECT_TRUE(rules::ContainsEmbeddedCJKEpisodeMarker("x第3集y"));
  EXPECT_FALSE(rules::ContainsEmbeddedCJKEpisodeMarker("第集"));
  EXPECT_TRUE(rules::HasEmbeddedCJKEpisodeBoundary("某剧~", "大结局"));
  EXPECT_TRUE(rules::HasEmbeddedCJKEpisodeBoundary("某剧", "〉大结局"));
  EXPECT_FALSE(rules::HasEmbeddedCJKEpisodeBoundary("某剧", "大结局"));
  // 05-06 can be read as a month and a day, while 13 is no month.
  EXPECT_TRUE(rules::IsMonthDayRangeToken("05-06"));
  EXPECT_FALSE(rules::IsMonthDayRangeToken("13-06"));
}

}  // namespace episode_local_test_cc
}  // namespace
}  // namespace medianame
