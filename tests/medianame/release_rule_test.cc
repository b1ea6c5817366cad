/*
 * Runs the release rule on made-up paths and checks what it records. A path becomes a parse
 * context, the rule is applied to it, and the fixture renders the outcome as strings such as "year
 * 2019 2019 [1,2) release.year 70": kind, text, number, half-open token range, rule name and a
 * closing number. Evidence and masks are looked at separately, because a token can be recorded
 * without being masked. The last tests call the year helpers directly with 2026 as the current
 * year, so their results do not depend on the real clock.
 */
#include "medianame/rules/release_rule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parse_fixture.h"

namespace medianame {
namespace {
namespace release_rule_test_cc {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Applies ReleaseRule alone, so the evidence seen by the tests is not mixed with that of other
// rules. The noise list is empty unless a test passes one, and the site tests rely on passing
// their own.
model::ParseContext Release(std::string_view path, std::vector<std::string> noise = {}) {
  model::ParseContext ctx = testing::ContextFor(path);
  rules::ReleaseRule(std::move(noise)).Apply(ctx);
  return ctx;
}

// The hyphen splits WEB-DL into tokens 3 and 4, and the pair rule joins them again as [3,5), which
// moves x264 to token 5. ElementsAre also fixes the order and rejects extra evidence, so the
// trailing GROUP must yield nothing.
TEST(ReleaseRuleTest, SceneReleaseFacts) {
  model::ParseContext ctx = Release("Movie.2019.1080p.WEB-DL.x264.AAC-GROUP.mkv");
  EXPECT_THAT(
      testing::FileEvidence(ctx),
      ElementsAre("year 2019 2019 [1,2) release.year 70", "release resolution:1080p 0 [2,3) release.resolution 60",
                  "release source:WEB-DL 0 [3,5) release.source_pair 55", "release codec:x264 0 [5,6) release.codec 45",
                  "release audio:AAC 0 [6,7) release.audio 45"));
  EXPECT_THAT(testing::SegmentMasks(ctx, 0), Contains("[3,5) release.source_pair"));
}

struct ReleaseCase {
  std::string path;
  std::vector<std::string> evidence;  // of the last segment, in order
};

// ElementsAreArray needs the full list in order, so an empty list asserts that the name yields no
// evidence at all.
TEST(ReleaseRuleTest, Table) {
  // In 2012.2009 only the later number is the year, while 1917 counts even though it is the whole
  // name. Token ranges depend on the split: 12.25 is one token, 001.05 is two, and 1.4 GiB is
  // three, hence [1,4). A subtitle pack at the end of the name counts as noise, but the same words
  // followed by an ordinary title yield nothing.
  const std::vector<ReleaseCase> cases = {
      {"2012.2009.mkv", {"year 2009 2009 [1,2) release.year 70"}},
      {"1917.mkv", {"year 1917 1917 [0,1) release.year 70"}},
      {"Title.2029.mkv", {}},
      {"Title.8.5.mkv", {"noise 8.5 0 [1,3) noise.decimal_score 45"}},
      {"Title.8.5F.mkv", {"noise 8.5 0 [1,3) noise.decimal_score 45"}},
      {"12.25.Title.mkv", {"noise 12.25 0 [0,1) noise.numeric_date_prefix 40"}},
      {"001.05.Title.mkv", {"noise 001.05 0 [0,2) noise.numeric_date_prefix 40"}},
      {"某剧 98版.mkv", {"year 98版 1998 [1,2) release.version_year 52"}},
      {"某剧 28版.mkv", {"year 28版 2028 [1,2) release.version_year 52"}},
      {"某剧 2019版 x.mkv", {"year 2019版 2019 [1,2) release.full_year_suffix 60"}},
      {"某剧 2019年 x.mkv", {"year 2019年 2019 [1,2) release.full_year_suffix 60"}},
      {"某剧2019.mkv", {"year 2019 2019 [0,1) release.embedded_tail_year 65"}},
      {"Abc2019.mkv", {}},
      {"Show 8ABCDEF1 CHS.mkv",
       {"release crc:8ABCDEF1 0 [1,2) release.crc 35", "release language:CHS 0 [2,3) release.language 35"}},
      {"Movie Extended mp4.mkv",
       {"release edition:Extended 0 [1,2) release.edition 30", "release container:mp4 0 [2,3) release.container 35"}},
      {"Movie.AAC.5.1.mkv",
       {"release audio:AAC 0 [1,2) release.audio 45", "release audio:5.1 0 [2,3) release.audio 45"}},
      {"某剧 简繁英字幕.mkv", {"noise 简繁英字幕 0 [1,2) pack_tail.cn_subtitle_pack 52"}},
      {"某剧 中英字幕.mkv", {"release language:中英字幕 0 [1,2) release.language 35"}},
      {"某剧 简繁英字幕 Title x.mkv", {}},
      // Sizes: glued, spaced and decimal; a unit alone or a number before
      // another word is none.
      {"Show 700MB.mkv", {"noise 700MB 0 [1,2) noise.file_size 40"}},
      {"Show 3 GB x.mkv", {"noise 3 GB 0 [1,3) noise.file_size 40"}},
      {"Show 2.3GB x.mkv", {"noise 2.3GB 0 [1,3) noise.file_size 40"}},
      {"Show 1.4 GiB x.mkv", {"noise 1.4 GiB 0 [1,4) noise.file_size 40"}},
      {"Show 3 Gbit x.mkv", {}},
      {"Show MB 3 x.mkv", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(testing::FileEvidence(Release(c.path)), ElementsAreArray(c.evidence)) << c.path;
  }
}

// Years written as a suffix to other text must leave the mask list empty, unlike the source pair
// above, which is masked.
TEST(ReleaseRuleTest, YearSuffixesAreNotMasked) {
  model::ParseContext ctx = Release("某剧 98版 2019版 x某剧2019.mkv");
  EXPECT_TRUE(testing::SegmentMasks(ctx, 0).empty());
}

// H.264 is one codec over two tokens: the number is claimed with the letter.
TEST(ReleaseRuleTest, CodecPairCoversBothTokens) {
  // A&B stays one token, so H is token 3 and 264 is token 4.
  model::ParseContext ctx = Release("A&B.Show.1080p.H.264.AAC.mkv");
  EXPECT_THAT(testing::FileEvidence(ctx), Contains("release codec:H.264 0 [3,5) release.codec 45"));
  EXPECT_TRUE(rules::IsMasked(ctx, 0, 4));
  // A lower-case h is still recognised, and the evidence carries the upper-case spelling H.265.
  EXPECT_THAT(testing::FileEvidence(Release("Show.h.265.mkv")),
              Contains("release codec:H.265 0 [1,3) release.codec 45"));
}

// Matching ignores case, so CC is found with the word cc. The short word does not match inside
// xccx, yet sitelabel is found inside mysitelabel and the whole token is then noise. The word
// example is not in the list; it is taken because it stands between www and com.
TEST(ReleaseRuleTest, SiteNoise) {
  const std::vector<std::string> noise = {"www", "com", "cn", "cc", "sitelabel"};
  EXPECT_THAT(testing::FileEvidence(Release("www.example.com.Movie.mkv", noise)),
              ElementsAre("noise www 0 [0,1) noise.site 50", "noise example 0 [1,2) noise.domain_middle 45",
                          "noise com 0 [2,3) noise.site 50"));
  EXPECT_THAT(testing::FileEvidence(Release("Movie CC xccx.mkv", noise)),
              ElementsAre("noise CC 0 [1,2) noise.site 50"));
  EXPECT_THAT(testing::FileEvidence(Release("Movie mysitelabel.mkv", noise)),
              ElementsAre("noise mysitelabel 0 [1,2) noise.site 50"));
  EXPECT_THAT(testing::FileEvidence(Release("某剧 HDTV版 ABC www.mkv", noise)),
              IsSupersetOf({"noise supplemental 0 [2,3) supplemental.before_release_tag 35",
                            "noise www 0 [3,4) noise.site 50"}));
}

// Supplemental words are judged by their neighbours: 豆瓣 stands between title and score, 译名 before
// the translated title, 高分 between score and release tag. Their evidence comes after the score and
// resolution entries, so the list is not in token order.
TEST(ReleaseRuleTest, ScoreSupplements) {
  EXPECT_THAT(
      testing::FileEvidence(Release("某剧 Title 豆瓣 8.5 译名 English 1080p.mkv")),
      ElementsAre("noise 8.5 0 [3,5) noise.decimal_score 45", "release resolution:1080p 0 [7,8) release.resolution 60",
                  "noise supplemental 0 [2,3) supplemental.between_title_and_score 35",
                  "noise supplemental 0 [5,6) supplemental.before_translated_title 35"));
  EXPECT_THAT(testing::FileEvidence(Release("某剧 Title 8.5 高分 1080p.mkv")),
              Contains("noise supplemental 0 [4,5) supplemental.after_score_before_release 35"));
}

// Segment 0 is the folder here. The same pack words count when 1080p follows them and are not
// taken as a pack tail when 某集 does.
TEST(ReleaseRuleTest, FolderPackTailNeedsReleaseTail) {
  EXPECT_THAT(testing::SegmentEvidence(Release("某剧 简繁英字幕 1080p/x.mkv"), 0),
              Contains("noise 简繁英字幕 0 [1,2) pack_tail.cn_subtitle_pack 52"));
  EXPECT_THAT(testing::SegmentEvidence(Release("某剧 简繁英字幕 某集/x.mkv"), 0),
              Not(Contains("noise 简繁英字幕 0 [1,2) pack_tail.cn_subtitle_pack 52")));
}

// With 2026 as the current year, 28 still falls in this century, while 29 is already too far ahead
// and becomes 1929.
TEST(ReleaseRuleTest, VersionYearFollowsTheClock) {
  EXPECT_EQ(rules::InferVersionYear(28, 2026), 2028);
  EXPECT_EQ(rules::InferVersionYear(29, 2026), 1929);
  EXPECT_EQ(rules::InferVersionYear(98, 2026), 1998);
}

// A year glued to the end of a title: four digits of a plausible year after
// a Han title, or a Latin one of four letters or more.
TEST(ReleaseRuleTest, EmbeddedTailYear) {
  // An expected 0 marks a token that must be refused. Spaces around the token do not matter, but a
  // bare 2019 has no title in front of it, and 某2019剧 does not end in the year.
  const std::vector<std::pair<std::string, int>> cases = {
      {"某剧2019", 2019}, {" 某剧1999 ", 1999}, {"Abcd2019", 2019}, {"Abc2019", 0},  {"2019", 0},
      {"某剧20190", 0},   {"某剧2029", 0},      {"某剧19x9", 0},    {"某2019剧", 0}, {"", 0},
  };
  for (const auto& [token, expected] : cases) {
    int year = 0;
    // The output year is compared only when the call succeeds, so nothing is required of it for a
    // refused token.
    EXPECT_EQ(rules::IsEmbeddedTailYear(token, 2026, &year), expected != 0) << token;
    if (expected != 0) {
      EXPECT_EQ(year, expected) << token;
    }
  }
}

}  // namespace release_rule_test_cc
}  // namespace
}  // namespace medianame
