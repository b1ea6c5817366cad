/*
 * Tests how the tokens of a segment become scored title runs. Cleaning removes the parts of a
 * token that evidence has claimed, range reading stops at claimed tokens, and LocalTitleRuns
 * groups what is left into runs, each with a kind and a score. Most cases start from RunRules,
 * because the outcome depends on evidence; those that need an exact gap use ContextFor and place a
 * mask by hand. SyncSegmentTitleRuns finally stores the runs in the context, where title selection
 * finds them.
 */
#include "medianame/candidate/title_runs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "medianame/candidate/title_tokens.h"
#include "medianame/chars.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace title_runs_test_cc {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Computes the runs afresh from the context instead of reading stored ones, so no sync is needed
// first. Each is written as "kind:value score", in the order found.
std::vector<std::string> Runs(const model::ParseContext& ctx, int segment) {
  std::vector<std::string> out;
  for (const auto& run : candidate::LocalTitleRuns(ctx, ctx.Segments[segment])) {
    out.push_back(run.Kind + ":" + run.Value + " " + std::to_string(run.Score));
  }
  return out;
}

// Cleans token 0 of the last segment, so in "01-12/某剧05.mkv" the file is tested and the folder
// only provides context.
std::string CleanFirst(std::string_view path) {
  model::ParseContext ctx = testing::RunRules(path);
  return candidate::CleanTokenText(ctx, 0, ctx.Segments.back());
}

TEST(TitleTokensTest, CleaningFollowsTheEvidence) {
  EXPECT_EQ(CleanFirst("某剧S01E03.mkv"), "某剧");
  EXPECT_EQ(CleanFirst("某剧第3集完 第4集Finale.mkv"), "某剧 完");
  // The first token is the same as in the case above, yet here it stays whole. Cleaning depends on
  // the evidence of the whole segment, not on the token's text alone; the two Avatar2009 cases
  // show the same.
  EXPECT_EQ(CleanFirst("某剧第3集完.mkv"), "某剧第3集完");
  EXPECT_EQ(CleanFirst("Avatar2009.mkv"), "Avatar");
  EXPECT_EQ(CleanFirst("Avatar2009 x.mkv"), "Avatar2009");
  EXPECT_EQ(CleanFirst("01-12/某剧05.mkv"), "某剧");
  EXPECT_EQ(CleanFirst("某剧1080p高清.mkv"), "某剧");
}

TEST(TitleTokensTest, RangesStopAtClaimedTokens) {
  model::ParseContext ctx = testing::RunRules("The.Matrix.1999.1080p.mkv");
  // The end is exclusive, so 0 to 4 offers all four tokens; the year at index 2 ends the title.
  EXPECT_EQ(candidate::CleanTokenRange(ctx, 0, 4, ctx.Segments[0]), "The Matrix");
  model::ParseContext bracket = testing::RunRules("[1080p] Title [x264] Other.mkv");
  // A claimed token before the title is skipped, but one after it ends the range, so "Other" is
  // never reached. The end of 5 lies past the last token, which is allowed.
  EXPECT_EQ(candidate::CleanTokenRange(bracket, 0, 5, bracket.Segments[0]), "Title");
  // No rules run here, so nothing is claimed and only the hyphen handling shows: the spaced one is
  // kept, the one inside a word becomes a blank.
  model::ParseContext hyphen = testing::ContextFor("Title - Subtitle Spider-Man.mkv");
  EXPECT_EQ(candidate::CleanTokenRange(hyphen, 0, 5, hyphen.Segments[0]), "Title - Subtitle Spider Man");
}

TEST(TitleTokensTest, ZoneAndSharedTests) {
  model::ParseContext leading = testing::RunRules("1080p Title 2019.mkv");
  // The leading 1080p at index 0 is passed over because the title has not begun yet; the answer is
  // the year at index 2.
  EXPECT_EQ(candidate::FirstStructuralToken(leading, 0, 3), 2);
  model::ParseContext year = testing::RunRules("2019.Movie.1080p.mkv");
  EXPECT_TRUE(candidate::HasLeadingYearTitle(year, year.Segments[0]));
  // A segment holding nothing but an episode range carries no title and is skipped. The third one
  // has the same range followed by a name, so it must be kept.
  model::ParseContext range = testing::ContextFor("01-12/1~24集/01-12 某剧/x.mkv");
  EXPECT_TRUE(candidate::SkipSegment(range, 0));
  EXPECT_TRUE(candidate::SkipSegment(range, 1));
  EXPECT_FALSE(candidate::SkipSegment(range, 2));
  // Empty text counts as weak, so a caller need not test for it separately. The list below guards
  // the other side: 国语版 alone is not weak, and "UHF" must not pass for "UHD".
  for (std::string_view weak : {"", "HD中字", "2019", "2019年", "2019版", "120分钟国语中字", "公映国语", "FHD 中字",
                                "uhd", "原声字幕", "特效字幕", "双字"}) {
    EXPECT_TRUE(candidate::IsWeakPackagingTitle(weak)) << weak;
  }
  for (std::string_view title : {"国语版", "中国", "Hobbit", "UHF"}) {
    EXPECT_FALSE(candidate::IsWeakPackagingTitle(title)) << title;
  }
  // The keyed form, given the trimmed text and its key, agrees with the plain
  // one, blanks and case included.
  for (std::string_view text : {"内封", " 内封 ", "内 封", "HD中字", "hd中字", "Hd 中字", "2K60帧", "高码杜比音",
                                "2019版", "Hobbit", "UHF", "中国"}) {
    EXPECT_EQ(candidate::IsWeakPackagingTitleKey(Trim(text), candidate::NormalizeTitleKey(text)),
              candidate::IsWeakPackagingTitle(text))
        << text;
  }
  EXPECT_TRUE(candidate::IsGenericParentTitle("Movies"));
  // Blanks inside the name are ignored, but the match is otherwise exact: the singular "Movie" may
  // be a real title.
  EXPECT_TRUE(candidate::IsGenericParentTitle(" 电 影 "));
  EXPECT_FALSE(candidate::IsGenericParentTitle("Movie"));
}

struct KindCase {
  std::string value;
  std::string kind;
};

TEST(TitleRunsTest, Classification) {
  // Each value is classified by its text alone, without a segment around it. That is why the bare
  // numbers "12" and "2019" count as packaging even though they could be titles elsewhere.
  const std::vector<KindCase> cases = {{"Movies", "container"}, {"电影合集", "container"}, {"共24集", "container"},
                                       {"4GB", "container"},    {"国语版", "descriptor"},  {"1080p", "packaging"},
                                       {"HD1080", "packaging"}, {"无水印", "packaging"},   {"E05", "packaging"},
                                       {"12", "packaging"},     {"2019", "packaging"},     {"Lilith-Raws", "group"},
                                       {"★", "noise"},          {"某剧", "title"}};
  for (const auto& c : cases) EXPECT_EQ(candidate::ClassifyTitleRunKind(c.value), c.kind) << c.value;
  EXPECT_EQ(candidate::NormalizeTitleRunValue("某剧★★", "title"), "某剧");
  EXPECT_EQ(candidate::NormalizeTitleRunValue("某剧国配剧集", "title"), "某剧");
}

struct BoundaryCase {
  std::string_view value;
  bool boundary;
};

TEST(TitleRunsTest, BoundaryBlocks) {
  // Words such as "Extras" and "sample" mark a boundary when they are the whole block, but "Sample
  // Text" and "Extra Large" are ordinary titles. A fixed phrase like "Extra Session" still counts.
  const std::vector<BoundaryCase> cases = {{"01v2", true},          {"NCOP01 ver 2", true}, {"nced ver.3", true},
                                           {"Extra Session", true}, {"Extras", true},       {"sample", true},
                                           {"Trailer", true},       {"bdbox_sp02", true},   {"WEB-DL", true},
                                           {"BD1080p", true},       {"5.1", true},          {"www.example", true},
                                           {"example.com", true},   {"x265", true},         {"Opening Night", false},
                                           {"Sample Text", false},  {"Extra Large", false}, {"Moonlight", false},
                                           {"Blu-ray Disc", false}, {"某剧", false}};
  for (const auto& c : cases) EXPECT_EQ(candidate::LooksLikeTitleBoundaryBlock(c.value), c.boundary) << c.value;
}

TEST(TitleRunsTest, RunsOfSegments) {
  // The same name is read differently by segment type. In a file, local text after the English
  // words starts a second run; in the folder case below everything stays in one.
  EXPECT_THAT(Runs(testing::RunRules("中文名.English.Name.另一个名.mkv"), 0),
              ElementsAre("title:中文名 English Name 80", "title:另一个名 80"));
  EXPECT_THAT(Runs(testing::RunRules("中文名.English.Name.另一个名/x.mkv"), 0),
              ElementsAre("title:中文名 English Name 另一个名 80"));
  EXPECT_THAT(Runs(testing::RunRules("电影合集/x.mkv"), 0), ElementsAre("container:电影合集 15"));
  EXPECT_THAT(Runs(testing::RunRules("[Moe-Raws] 某剧 [1080p]/x.mkv"), 0), ElementsAre("title:某剧 80"));
}

TEST(TitleRunsTest, Merges) {
  model::ParseContext rocky = testing::ContextFor("Rocky.x.2.mkv");
  // Masking token 1 opens a gap between "Rocky" and the number. The single digit 2 is joined
  // across it as part of the title, while 123 stays a packaging run of its own.
  rules::AddMask(rocky, 0, 1, 2, "test.mask");
  EXPECT_THAT(Runs(rocky, 0), ElementsAre("title:Rocky 2 80"));
  model::ParseContext three = testing::ContextFor("Rocky.x.123.mkv");
  rules::AddMask(three, 0, 1, 2, "test.mask");
  EXPECT_THAT(Runs(three, 0), ElementsAre("title:Rocky 80", "packaging:123 20"));
  model::ParseContext pride = testing::ContextFor("Pride.and.Prejudice.mkv");
  rules::AddMask(pride, 0, 1, 2, "test.mask");
  // The masked "and" is brought back because Latin title words stand on both sides. With 某剧 on the
  // left, as below, the two runs stay apart and the word is lost.
  EXPECT_THAT(Runs(pride, 0), ElementsAre("title:Pride and Prejudice 80"));
  model::ParseContext mixed = testing::ContextFor("某剧.and.Prejudice.mkv");
  rules::AddMask(mixed, 0, 1, 2, "test.mask");
  EXPECT_THAT(Runs(mixed, 0), ElementsAre("title:某剧 80", "title:Prejudice 80"));
}

TEST(TitleRunsTest, SyncStoresRunsAndTheRule) {
  model::ParseContext ctx = testing::RunRules("2019.1080p.mkv");
  candidate::SyncSegmentTitleRuns(ctx);
  EXPECT_THAT(ctx.SegmentParses[0].TitleRuns, IsEmpty());
  // The rule is recorded even when the segment has no runs, so its presence does not prove that a
  // title was found.
  EXPECT_THAT(ctx.SegmentParses[0].MatchedRules, ::testing::Contains("candidate.local_title_run"));
}

}  // namespace title_runs_test_cc
}  // namespace
}  // namespace medianame
