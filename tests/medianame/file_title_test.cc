/*
 * Checks how a file title is settled from the file's own tokens and the title of its parent
 * folder. Compose takes a path through the rules, the title runs and ComposeFileTitle and returns
 * the title with the reasons recorded on the way. The tests below it call the pieces of that
 * decision one by one: the choice of the parent title, the weak title checks and the release tail
 * checks.
 */
#include <gtest/gtest.h>

#include <optional>

#include "medianame/candidate/compose_refine.h"
#include "medianame/candidate/parent_title.h"
#include "medianame/candidate/segment_title.h"
#include "medianame/candidate/title_runs.h"
#include "medianame/candidate/weak_title.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace file_title_test_cc {

struct Composed {
  std::string Title;
  std::vector<std::string> Reasons;
};

// Composes the file title of a path the way candidate building does: the
// file's local title stands as its primary candidate, then is composed. A
// given title replaces the local one.
Composed Compose(std::string_view path, std::optional<std::string> given = std::nullopt) {
  model::ParseContext ctx = testing::RunRules(path);
  candidate::SyncSegmentTitleRuns(ctx);
  const model::Segment& file = ctx.Segments.back();
  // An empty string passed as given still replaces the local title; only nullopt, written {} in
  // the table, asks for the one from the tokens.
  std::string local = given ? *given : candidate::PrimarySegmentTitle(ctx, file.Index, file);
  // An empty title adds no candidate, but it is still handed to ComposeFileTitle.
  if (!local.empty()) {
    ctx.Candidates.push_back({local, "file", "primary", 80, file.Index, "candidate.local_cleaned_tokens"});
  }
  // ComposeFileTitle fills ctx.ComposeReasons while it runs, so the reasons can be copied only
  // after this line.
  Composed out{candidate::ComposeFileTitle(ctx, local, file), {}};
  // The message is part of the compared text, so rewording one in the composer means changing the
  // table as well.
  for (const model::Reason& r : ctx.ComposeReasons) out.Reasons.push_back(r.Rule + " " + r.Message);
  return out;
}

TEST(FileTitleTest, Composition) {
  struct Case {
    std::string path;
    std::optional<std::string> given;
    std::string title;
    std::vector<std::string> reasons;
  };
  // Neighbouring rows show where a rule stops. The parent's spelling replaces "the matrix" but not
  // "The matrix"; 01 is cut from 英雄 but a single 1 stays. A given 01 is kept under 某剧 and becomes
  // empty under the generic folder Movies. An empty reason list doesn't mean an unchanged title,
  // as that Movies row goes from 01 to nothing without a reason.
  const std::vector<Case> cases = {
      {"某片/某片1080p.mkv",
       {},
       "某片",
       {"candidate.attached_release_tail_trimmed 文件标题尾部附着发布信息按父级标题修剪"}},
      {"The Matrix/the matrix.mkv",
       {},
       "The Matrix",
       {"candidate.parent_display_title 文件标题与父级仅大小写差异时采用父级展示标题"}},
      {"The Matrix/The matrix.mkv", {}, "The matrix", {}},
      {"英雄/x.mkv", "01 英雄", "英雄", {"candidate.parent_preferred 文件编号条目与父级电影标题对齐"}},
      {"英雄/x.mkv", "1 英雄", "1 英雄", {}},
      {"某剧/HD.mkv", {}, "某剧", {"candidate.parent_preferred 文件弱标题按父级标题回退"}},
      {"某剧/x.mkv", "01", "01", {}},
      {"Movies/x.mkv", "01", "", {}},
      {"TGC 2019 SS/HD.mkv", {}, "", {}},
      {"某剧/xyz.mkv", {}, "某剧", {"candidate.parent_preferred 文件弱标题按父级标题回退"}},
      {"Movies/2012.1080p.mkv",
       {},
       "2012",
       {"candidate.leading_year_file_fallback 文件前导年份后仅剩包装尾巴，回退保留年份标题"}},
      {"某片/2019.某片.1080p.mkv", {}, "某片", {}},
      {"某片/2019.某片.1080p.mkv",
       "2019",
       "某片",
       {"candidate.parent_preferred 文件标题经组合规则修正为父级或结构化标题"}},
      {"Movies/2019.某片.1080p.mkv", "某片", "某片", {}},
      {"某导演/阿凡达2099.mkv",
       {},
       "阿凡达",
       {"candidate.weak_attached_year_trimmed 文件弱标题尾部连写年份被修剪为纯标题"}},
      {"某剧/1080 国语中字.mkv", {}, "某剧", {"candidate.parent_preferred 文件弱标题按父级标题回退"}},
  };
  for (const Case& c : cases) {
    Composed got = Compose(c.path, c.given);
    EXPECT_EQ(got.Title, c.title) << c.path;
    EXPECT_EQ(got.Reasons, c.reasons) << c.path;
  }
}

// The path ends in a folder, so the text comes back untouched, with the spaces around x, and no
// reason is recorded.
TEST(FileTitleTest, FolderSegmentKeepsItsTitle) {
  model::ParseContext ctx = testing::RunRules("某剧/Season 1");
  EXPECT_EQ(candidate::ComposeFileTitle(ctx, " x ", ctx.Segments.back()), " x ");
  EXPECT_TRUE(ctx.ComposeReasons.empty());
}

// The search goes up from the file: the folder 01-24 is passed over as it holds no title, while
// Movies is taken before A although the name is generic. A file without a folder gives an empty
// title.
TEST(FileTitleTest, BestParentTitle) {
  struct Case {
    std::string path;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"某剧/01-24/05.mkv", "某剧"},
      {"A/Movies/x.mkv", "Movies"},
      {"x.mkv", ""},
  };
  for (const Case& c : cases) {
    model::ParseContext ctx = testing::RunRules(c.path);
    candidate::SyncSegmentTitleRuns(ctx);
    EXPECT_EQ(candidate::BestParentTitle(ctx, ctx.Segments.back().Index), c.title) << c.path;
  }
}

TEST(FileTitleTest, WeakTitleTests) {
  // The value counts, not the number of digits: 00 fails as zero, 07 passes as 7 after trimming,
  // and 100 is just too large.
  EXPECT_FALSE(candidate::IsSmallNumericTitle("0"));
  EXPECT_FALSE(candidate::IsSmallNumericTitle("00"));
  EXPECT_FALSE(candidate::IsSmallNumericTitle("100"));
  EXPECT_TRUE(candidate::IsSmallNumericTitle("99"));
  EXPECT_TRUE(candidate::IsSmallNumericTitle(" 07 "));
  // The whole text has to consist of packaging words. The 版 at the end of 国语版 is enough to refuse
  // it, and blank text is refused too.
  EXPECT_TRUE(candidate::IsWeakPackagingSuffix("国语中字"));
  EXPECT_TRUE(candidate::IsWeakPackagingSuffix("国语 双语"));
  EXPECT_FALSE(candidate::IsWeakPackagingSuffix("国语版"));
  EXPECT_FALSE(candidate::IsWeakPackagingSuffix(" "));
  EXPECT_TRUE(candidate::IsShortLatinAbbreviationTitle("abc"));
  EXPECT_FALSE(candidate::IsShortLatinAbbreviationTitle("abcd"));
  EXPECT_FALSE(candidate::IsShortLatinAbbreviationTitle("é"));
  // The text has to be one letter, the parent title and at most a release tail; the two letters of
  // AB already break the form.
  EXPECT_TRUE(candidate::IsSingleLetterPrefixedParentReleaseTitle("某剧", "A 某剧1080p"));
  EXPECT_FALSE(candidate::IsSingleLetterPrefixedParentReleaseTitle("某剧", "AB 某剧"));
  EXPECT_TRUE(candidate::IsTGCParentTitle("TGC 2019 SS"));
  EXPECT_TRUE(candidate::IsTGCParentTitle("Tokyo Girls Collection"));
  EXPECT_EQ(candidate::StripLeadingNumberAlias("01 英雄"), "英雄");
  // When there is no alias to strip, the result is empty and not the input, so callers must check
  // it before using it as a title.
  EXPECT_EQ(candidate::StripLeadingNumberAlias("1 英雄"), "");
  EXPECT_EQ(candidate::StripAttachedReleaseTail("某片4K"), "某片");
  EXPECT_EQ(candidate::NormalizeIndexedParentMatchKey("指环王·护戒使者"), "指环王护戒使者");
}

TEST(FileTitleTest, ReleaseOnlyTails) {
  model::ParseContext ctx = testing::RunRules("某剧 2019/05.1080p.x264.mkv");
  const model::Segment& file = ctx.Segments.back();
  EXPECT_TRUE(candidate::LooksLikeReleaseOnlyNumericFile(file));
  EXPECT_TRUE(candidate::LooksLikeMaskedReleaseTailFrom(ctx, 1, file));
  // The tokens 05, 1080p and x264 have the indices 0 to 2. Index 3 starts past the end, and an
  // empty tail doesn't count as a release tail.
  EXPECT_FALSE(candidate::LooksLikeMaskedReleaseTailFrom(ctx, 3, file));
  // The index passed is that of the file; the year 2019 is found in the folder above it.
  EXPECT_TRUE(candidate::ParentHasYear(ctx, file.Index));
  model::ParseContext titled = testing::RunRules("05.Title.mkv");
  EXPECT_FALSE(candidate::LooksLikeReleaseOnlyNumericFile(titled.Segments.back()));
}

}  // namespace file_title_test_cc
}  // namespace
}  // namespace medianame
