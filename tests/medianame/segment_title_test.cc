/*
 * Tests how one title is chosen for a path segment out of the title runs stored for it. One route
 * puts hand-built runs straight into a context, so the joining rules are tested without any
 * parsing. The other runs the rules on a real path and lets SyncSegmentTitleRuns store the runs
 * before PrimarySegmentTitle reads them. The qualifier predicates that tell a title part from an
 * ordinary word are tested directly.
 */
#include "medianame/candidate/segment_title.h"

#include <gtest/gtest.h>

#include "medianame/candidate/title_runs.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace segment_title_test_cc {

// Range, score and rule name are the same in each run, so only value and kind can change an
// expected title.
model::TitleRun TitleRunOf(std::string value, std::string kind = "title") {
  return model::TitleRun{0, 1, std::move(value), std::move(kind), 80, "candidate.local_title_run"};
}

// A one-segment context whose stored runs are given.
model::ParseContext WithRuns(std::vector<model::TitleRun> runs) {
  model::ParseContext ctx = testing::ContextFor("Folder/x");
  ctx.SetSegmentTitleRuns(0, runs, "candidate.local_title_run");
  return ctx;
}

std::string Primary(const std::vector<model::TitleRun>& runs) {
  model::ParseContext ctx = WithRuns(runs);
  return candidate::PrimarySegmentTitle(ctx, 1, ctx.Segments[0]);
}

TEST(SegmentTitleTest, StoredRunSequences) {
  EXPECT_EQ(Primary({TitleRunOf("流浪地球"), TitleRunOf("The Wandering Earth")}), "流浪地球");
  model::ParseContext bilingual = WithRuns({TitleRunOf("流浪地球"), TitleRunOf("The Wandering Earth")});
  EXPECT_EQ(candidate::ComposedStoredRunTitle(bilingual, bilingual.Segments[0]), "流浪地球 The Wandering Earth");
  // Order matters: the same two runs with the Latin one first are no bilingual sequence.
  EXPECT_FALSE(candidate::IsBilingualTitleRunSequence({TitleRunOf("The Wandering Earth"), TitleRunOf("流浪地球")}));
  EXPECT_EQ(Primary({TitleRunOf("某片"), TitleRunOf("剧场版")}), "某片 剧场版");
  // A packaging run after the qualifier changes the outcome: 剧场版 is no longer joined to 某片.
  EXPECT_EQ(Primary({TitleRunOf("某片"), TitleRunOf("剧场版"), TitleRunOf("1080p", "packaging")}), "某片");
  EXPECT_EQ(Primary({TitleRunOf("Movie Name"), TitleRunOf("Part 2")}), "Movie Name Part 2");
  // "Part 2" is joined as a qualifier, but "Partial" merely starts with the same letters and must
  // stay out.
  EXPECT_EQ(Primary({TitleRunOf("Movie Name"), TitleRunOf("Partial")}), "Movie Name");
  EXPECT_EQ(Primary({TitleRunOf("Mabors", "group"), TitleRunOf("某片")}), "Mabors 某片");
  EXPECT_EQ(Primary({TitleRunOf("Lilith-Raws", "group"), TitleRunOf("某片")}), "某片");
}

TEST(SegmentTitleTest, Qualifiers) {
  EXPECT_TRUE(candidate::LooksLikeCJKQualifierRun("上"));
  EXPECT_TRUE(candidate::LooksLikeCJKQualifierRun("下"));
  EXPECT_FALSE(candidate::LooksLikeCJKQualifierRun("上集"));
  EXPECT_TRUE(candidate::LooksLikeCJKQualifierRun("第二部"));
  EXPECT_TRUE(candidate::LooksLikeLatinQualifierRun("Extended"));
  EXPECT_FALSE(candidate::LooksLikeLatinQualifierRun("Partial"));
}

std::string FileTitle(std::string_view path) {
  model::ParseContext ctx = testing::RunRules(path);
  // Must come before PrimarySegmentTitle, which works from the stored runs.
  candidate::SyncSegmentTitleRuns(ctx);
  const model::Segment& file = ctx.Segments.back();
  return candidate::PrimarySegmentTitle(ctx, file.Index, file);
}

TEST(SegmentTitleTest, FileTitles) {
  EXPECT_EQ(FileTitle("[ANi][某部动画片名][1080p].mkv"), "某部动画片名");
  // The group block is the same as in the case above; only beside the two-character 某片 does it
  // become part of the title.
  EXPECT_EQ(FileTitle("[ANi][某片][1080p].mkv"), "ANi 某片");
  EXPECT_EQ(FileTitle("2019.1080p.mkv"), "");
  EXPECT_EQ(FileTitle("The.Matrix.1999.1080p.mkv"), "The Matrix");
  model::ParseContext folder = testing::RunRules("2019.1080p/x.mkv");
  candidate::SyncSegmentTitleRuns(folder);
  EXPECT_EQ(candidate::PrimarySegmentTitle(folder, 1, folder.Segments[0]), "");
}

}  // namespace segment_title_test_cc
}  // namespace
}  // namespace medianame
