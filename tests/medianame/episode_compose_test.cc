/*
 * Runs whole paths through the rules and checks the episode and season findings that arise from
 * combining a file name with its folders or with its own title, brackets and release words.
 * ComposedEvidence filters out what single tokens yield by themselves, so that the main table
 * lists just the combined findings. Further tests look at the reasons and masks such combinations
 * leave in the context. The last two call the range readers and title comparisons directly,
 * without running the rules.
 */
#include "medianame/rules/episode_compose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parse_fixture.h"

namespace medianame {
namespace {
namespace episode_compose_test_cc {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// The composed episode and season evidence of a parse: every entry of the
// composition rules, in order.
std::vector<std::string> ComposedEvidence(const model::ParseContext& ctx) {
  // These rules read an episode from a marker in the file's own text. A new rule of that sort has
  // to be listed here too, or its findings turn up in the expected lists below.
  static const std::vector<std::string_view> kLocal = {"episode.sxxexx",    "episode.embedded_sxxexx",  "episode.xxx",
                                                       "episode.cjk_token", "episode.cjk_title_suffix", "episode.ep",
                                                       "episode.e"};
  std::vector<std::string> out;
  for (const model::Evidence& ev : ctx.Evidence) {
    bool episodic = ev.Kind == model::EvidenceKind::kEpisode || ev.Kind == model::EvidenceKind::kSeason;
    if (!episodic || !ev.Rule.starts_with("episode.")) continue;
    if (std::find(kLocal.begin(), kLocal.end(), ev.Rule) != kLocal.end()) continue;
    // Rules with context in their name are dropped as well, such as episode.season_context. The
    // one exception combines that context with a bare file number and so belongs in the result.
    if (ev.Rule.find("context") != std::string::npos && ev.Rule != "episode.season_context_bare_file") continue;
    // The segment index goes first because the same token range can occur in the folder and in the
    // file.
    out.push_back(std::to_string(ev.Segment) + " " + testing::Describe(ev));
  }
  return out;
}

struct ComposeCase {
  std::string path;
  std::vector<std::string> evidence;
};

TEST(EpisodeComposeTest, Table) {
  // An empty list means no combined finding, though the path may still have an episode of its own,
  // as EP05 does. Several rules may report the same token, and all their findings stay: Show/05
  // 1080p.mkv has token 0 at strengths 73 and 74. Under the folder 01-12, file 05 lies in the
  // range and gets the range rule at 76 beside the context rule at 72, while 13 lies outside and
  // keeps just the latter. The titled pack Show 13-24 accepts 05 although 5 is below its first
  // number.
  const std::vector<ComposeCase> cases = {
      // Context steps.
      {"Season 2/05.mkv", {"1 episode 5 5 [0,1) episode.season_context_bare_file 72"}},
      {"Season 2/05 某集名.mkv", {"1 episode 5 5 [0,1) episode.season_context_bare_file 72"}},
      {"Season 2/05 2019.mkv", {}},
      {"某剧 S2 05 1080p.mkv", {"0 episode 5 5 [2,3) episode.inline_season_numeric_file 74"}},
      {"某剧 S2 05 06 1080p.mkv", {}},
      {"某剧/05.mkv", {"1 episode 5 5 [0,1) episode.parent_clean_title_bare_file 73"}},
      {"电视剧/05.mkv", {}},
      {"某剧/1080.mkv", {}},
      {"某剧/2019.mkv", {}},
      // Parent-folder steps.
      {"Show/05 1080p.mkv",
       {"1 episode 5 5 [0,1) episode.parent_clean_title_bare_file 73",
        "1 episode 5 5 [0,1) episode.parent_title_bare_file 74"}},
      {"Show/05.mkv", {"1 episode 5 5 [0,1) episode.parent_clean_title_bare_file 73"}},
      {"03 Finale Arc/07.mkv",
       {"1 episode 7 7 [0,1) episode.parent_clean_title_bare_file 73",
        "1 episode 7 7 [0,1) episode.parent_indexed_bare_file 68"}},
      {"Show/05 The Wedding.mkv", {"1 episode 5 5 [0,1) episode.parent_title_prefixed_file 76"}},
      {"Show/05 Show.mkv", {}},
      {"05 Special/05 The Wedding.mkv", {}},
      {"Show/Show 05Finale.mkv", {"1 episode 5 5 [1,2) episode.parent_title_attached_number_title 79"}},
      {"Show/Show 05 OVA [1080p].mkv",
       {"1 episode 5 5 [1,2) episode.parent_title_embedded_number 79",
        "1 episode 5 5 [1,2) episode.parent_title_number_special_suffix 78"}},
      {"Show/Show 05 OVA.mkv", {"1 episode 5 5 [1,2) episode.parent_title_embedded_number 79"}},
      {"Show/Show - 05 [1080p].mkv", {"1 episode 5 5 [1,2) episode.parent_title_hyphen_number 78"}},
      {"Show/Show - 05 Title [1080p].mkv", {}},
      {"Series/Extras/Series Side Story 05.mkv", {"2 episode 5 5 [3,4) episode.nearest_series_trailing_number 75"}},
      {"Series/Extras/Series 05.mkv", {}},
      {"Series/Extras/Series S2 05.mkv",
       {"2 episode 5 5 [2,3) episode.inline_season_numeric_file 74",
        "2 episode 5 5 [2,3) episode.nearest_series_trailing_number 75"}},
      // Range packs.
      {"Show 01-12/05.mkv",
       {"1 episode 5 5 [0,1) episode.season_context_bare_file 72",
        "1 episode 5 5 [0,1) episode.parent_range_pack_bare_file 77"}},
      {"Show 13-24/05.mkv",
       {"1 episode 5 5 [0,1) episode.season_context_bare_file 72",
        "1 episode 5 5 [0,1) episode.parent_range_pack_bare_file 77"}},
      {"Show01-12/13.mkv", {"1 episode 13 13 [0,1) episode.parent_clean_title_bare_file 73"}},
      {"01-12/05.mkv",
       {"1 episode 5 5 [0,1) episode.season_context_bare_file 72",
        "1 episode 5 5 [0,1) episode.range_parent_bare_file 76"}},
      {"01-12/13.mkv", {"1 episode 13 13 [0,1) episode.season_context_bare_file 72"}},
      {"01-12/Show 05 [1080p].mkv", {"1 episode 5 5 [1,2) episode.range_parent_title_number 78"}},
      {"01-12/Show 15 [1080p].mkv", {"1 episode 15 15 [1,2) episode.bare_number 70"}},
      {"01-12/Show05.mkv", {"1 episode 5 5 [0,1) episode.range_parent_suffix_number 78"}},
      {"01-12/Show01 05.mkv",
       {"1 episode 5 5 [1,2) episode.range_parent_title_number 78",
        "1 episode 5 5 [1,2) episode.range_parent_suffix_number 78"}},
      {"01-12/Show13.mkv", {}},
      {"01-12/Show2019.mkv", {}},
      // Bracket steps.
      {"[某剧][12][2020.01.15].mp4", {"0 episode 12 12 [1,2) episode.bracket_title_date 86"}},
      {"某剧/某剧 [05][1080p].mkv",
       {"1 episode 5 5 [1,2) episode.parent_title_embedded_number 79",
        "1 episode 5 5 [1,2) episode.bracket_title_number_metadata 79"}},
      {"某剧/某剧 [05][1080p][某集名].mkv", {"1 episode 5 5 [1,2) episode.parent_title_embedded_number 79"}},
      {"[SubGrp] 某剧 - 05 [1080p].mkv", {"0 episode 5 5 [2,3) episode.leading_group_title_hyphen_number 77"}},
      {"[SubGrp] 某剧 05 [1080p].mkv", {"0 episode 5 5 [2,3) episode.bare_number 70"}},
      {"A&B 某剧 1080p 05 x264.mkv", {"0 episode 5 5 [3,4) episode.bracket_release_number 88"}},
      // Fallback steps.
      {"某剧 05 1080p.mkv", {"0 episode 5 5 [1,2) episode.bare_number 70"}},
      {"某剧 5 1080p.mkv", {}},
      {"某剧 05.mkv", {}},
      {"某剧2/EP05.mkv", {"0 season 2 2 [0,1) episode.parent_title_attached_arabic_season 83"}},
      {"某剧1/EP05.mkv", {}},
      {"某剧01-12/某剧1/EP05.mkv", {"1 season 1 1 [0,1) episode.parent_title_attached_arabic_season 83"}},
      {"某剧 全集/EP05.mkv", {"0 season 1 1 [0,2) episode.collection_parent_default_season 84"}},
      {"某剧 全集/05.mkv", {"1 episode 5 5 [0,1) episode.parent_clean_title_bare_file 73"}},
      // A file that names its own season keeps it.
      {"某剧 全集/S02E05.mkv", {}},
      {"某剧2/S03E05.mkv", {}},
  };
  for (const auto& c : cases) {
    // The matcher compares order and length too, so an unexpected extra finding fails the case,
    // also where the expected list is empty.
    EXPECT_THAT(ComposedEvidence(testing::RunRules(c.path)), ElementsAreArray(c.evidence)) << c.path;
  }
}

TEST(EpisodeComposeTest, ComposeReasons) {
  model::ParseContext ctx = testing::RunRules("Show/05 1080p.mkv");
  // This has to be an ASSERT, since the lines after it read element 1 and would run past the end
  // of a shorter list.
  ASSERT_EQ(ctx.ComposeReasons.size(), 2u);
  EXPECT_EQ(ctx.ComposeReasons[1].Rule, "episode.parent_title_bare_file");
  EXPECT_EQ(ctx.ComposeReasons[1].Message, "文件裸数字与父目录标题及发布尾巴组合为剧集");
  // The fallback rule episode.bare_number does add an episode for this path but records no compose
  // reason.
  EXPECT_THAT(testing::RunRules("某剧 05 1080p.mkv").ComposeReasons, IsEmpty());
}

TEST(EpisodeComposeTest, ContextMasks) {
  // The tokens are 某剧, 12, 2020, 01 and 15. The half-open range from 3 to 5 covers month and day,
  // which could otherwise be read as numbers of their own, and leaves the year at token 2 outside
  // this mask.
  EXPECT_THAT(testing::SegmentMasks(testing::RunRules("[某剧][12][2020.01.15].mp4"), 0),
              Contains("[3,5) episode.bracket_title_date_context"));
  EXPECT_THAT(testing::SegmentMasks(testing::RunRules("[SubGrp] 某剧 - 05 [1080p].mkv"), 0),
              Contains("[0,1) episode.leading_group_block"));
  EXPECT_THAT(testing::SegmentMasks(testing::RunRules("某剧 S2 05 END 1080p.mkv"), 0),
              Contains("[3,4) episode.inline_season_numeric_file_tail"));
  // Count and language fill the whole folder name, so both of its tokens are masked. In the next
  // path a title stands before them, and the mask starts at token 1 to leave that title readable.
  EXPECT_THAT(testing::SegmentMasks(testing::RunRules("共24集 国语/x.mkv"), 0),
              Contains("[0,2) episode.collection_meta_segment"));
  EXPECT_THAT(testing::SegmentMasks(testing::RunRules("某剧 共24集 国语/x.mkv"), 0),
              Contains("[1,3) episode.collection_count_tail"));
}

TEST(EpisodeComposeTest, RangeReaders) {
  // The return by value copies the segment before the temporary context is destroyed. The trailing
  // /x in the paths below makes the tested name a folder at index 0.
  auto seg = [](std::string_view path) { return testing::ContextFor(path).Segments[0]; };
  // Release text after the range, here .1080p, doesn't prevent the match. A title before the range
  // is required, as the bare 01-12 shows.
  rules::RangePack pack = rules::ParseParentTitleRangePack(seg("Show 01-12.1080p/x"), testing::kTestYear);
  EXPECT_TRUE(pack.Ok);
  EXPECT_EQ(pack.Title, "Show");
  EXPECT_EQ(pack.Last, 12);
  EXPECT_FALSE(rules::ParseParentTitleRangePack(seg("01-12/x"), testing::kTestYear).Ok);
  EXPECT_TRUE(rules::ParseParentTitleRangePack(seg("Show 01~12/x"), testing::kTestYear).Ok);

  rules::RangeBounds reversed = rules::ParentRangeBounds(seg("12-01/x"));
  EXPECT_TRUE(reversed.Ok);
  // Bounds are handed back in the order written and not swapped, so a caller can't assume that
  // First is at most Last.
  EXPECT_EQ(reversed.First, 12);
  rules::RangeBounds end = rules::ParentRangeBounds(seg("Show 0001-0120END/x"));
  EXPECT_TRUE(end.Ok);
  // Leading zeros and an END attached to the last number are both accepted, so 0120END reads as
  // 120.
  EXPECT_EQ(end.Last, 120);
  // The two readers accept different forms. The tilde passes in ParseParentTitleRangePack but not
  // here, while an attached END passes here but not there.
  EXPECT_FALSE(rules::ParentRangeBounds(seg("Show 01~12/x")).Ok);
  rules::RangeBounds end_word = rules::ParentRangeBounds(seg("Show 01-12END/x"));
  EXPECT_TRUE(end_word.Ok);
  EXPECT_EQ(end_word.First, 1);
  EXPECT_FALSE(rules::ParseParentTitleRangePack(seg("Show 01-12END/x"), testing::kTestYear).Ok);
}

TEST(EpisodeComposeTest, TitleComparisons) {
  // The number must be the whole name or be followed by a separator such as a blank, a dot or an
  // opening bracket. In 010 a digit follows and in 01Title a letter, so neither counts as starting
  // with 01.
  EXPECT_TRUE(rules::ParentStartsWithEpisodeNumber("01", "01"));
  EXPECT_TRUE(rules::ParentStartsWithEpisodeNumber("01 Title", "01"));
  EXPECT_TRUE(rules::ParentStartsWithEpisodeNumber("01.Title", "01"));
  EXPECT_TRUE(rules::ParentStartsWithEpisodeNumber("01【Title】", "01"));
  EXPECT_FALSE(rules::ParentStartsWithEpisodeNumber("010 Title", "01"));
  EXPECT_FALSE(rules::ParentStartsWithEpisodeNumber("01Title", "01"));
  // The season marker S2 is disregarded in this comparison, so both names count as the same
  // series.
  EXPECT_TRUE(rules::SameSeriesWithoutVersionNoise("某剧 S2", "某剧"));
  EXPECT_TRUE(rules::HasExplicitSeriesVersionNoise("Series S2"));
  EXPECT_TRUE(rules::LooksLikeMovieEditionParent("某片 剧场版"));
}

}  // namespace episode_compose_test_cc
}  // namespace
}  // namespace medianame
