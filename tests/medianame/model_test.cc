/*
 * Checks that what the rules record reaches both the shared lists of the parse context and the
 * entry in SegmentParses for the segment concerned. Each test starts from two bare segments and
 * writes through AddEvidence, AddMask or a method of the context. Segment numbers without an
 * entry, such as -1, 5 or 7, are used on purpose, since such a write must neither fail nor end up
 * with another segment.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "medianame/model/parse_context.h"
#include "medianame/rules/registry.h"

namespace medianame {
namespace {
namespace model_test_cc {

using model::EvidenceKind;

// The second segment gets its index by hand so that it matches its place in the vector. No tokens
// are set, so the spans in the tests are plain numbers.
model::ParseContext TwoSegments() {
  std::vector<model::Segment> segs(2);
  segs[1].Index = 1;
  return model::NewParseContext("a/b", std::move(segs), 2026);
}

TEST(ParseContextTest, MirrorsEvidenceAndListsEachRuleOnce) {
  model::ParseContext ctx = TwoSegments();
  rules::AddEvidence(ctx, rules::MakeEvidence(EvidenceKind::kYear, "2019", 2019, 1, 0, 1, "release.year", 70));
  rules::AddEvidence(ctx, rules::MakeEvidence(EvidenceKind::kYear, "2020", 2020, 1, 1, 2, "release.year", 70));
  rules::AddEvidence(ctx, rules::MakeEvidence(EvidenceKind::kNoise, "x", 0, 1, 2, 3, "", 10));
  // Segment -1 has no entry of its own, so this finding counts among the four in ctx.Evidence but
  // not among the three of segment 1.
  rules::AddEvidence(ctx, rules::MakeEvidence(EvidenceKind::kNoise, "y", 0, -1, 0, 1, "noise.site", 50));

  EXPECT_EQ(ctx.Evidence.size(), 4u);
  EXPECT_EQ(ctx.SegmentParses[1].Evidence.size(), 3u);
  EXPECT_TRUE(ctx.SegmentParses[0].Evidence.empty());
  // Three findings give one name: release.year was added twice and is listed once, and the empty
  // rule name is left out.
  EXPECT_EQ(ctx.SegmentParses[1].MatchedRules, std::vector<std::string_view>{"release.year"});
}

// The mask [0,3) covers tokens 0 to 2. Token 3, a negative token and the other segment are all
// outside.
TEST(ParseContextTest, MaskCoversHalfOpenRange) {
  model::ParseContext ctx = TwoSegments();
  rules::AddMask(ctx, 0, 0, 3, "episode.sxxexx");
  EXPECT_TRUE(rules::IsMasked(ctx, 0, 0));
  EXPECT_TRUE(rules::IsMasked(ctx, 0, 2));
  EXPECT_FALSE(rules::IsMasked(ctx, 0, 3));
  EXPECT_FALSE(rules::IsMasked(ctx, 1, 1));
  EXPECT_FALSE(rules::IsMasked(ctx, 0, -1));
  EXPECT_EQ(ctx.SegmentParses[0].MatchedRules, std::vector<std::string_view>{"episode.sxxexx"});
  // A segment without a mirror is looked up among the masks themselves.
  rules::AddMask(ctx, 5, 1, 2, "episode.sxxexx");
  EXPECT_TRUE(rules::IsMasked(ctx, 5, 1));
  EXPECT_FALSE(rules::IsMasked(ctx, 5, 2));
  EXPECT_FALSE(rules::IsMasked(ctx, 5, 0));
}

// A reason without a rule name is dropped silently, so the list has only entries that can be
// traced to a rule.
TEST(ParseContextTest, ComposeReasonNeedsRule) {
  model::ParseContext ctx = TwoSegments();
  ctx.AddComposeReason("", "x");
  EXPECT_TRUE(ctx.ComposeReasons.empty());
  ctx.AddComposeReason("episode.bare_number", "y");
  ASSERT_EQ(ctx.ComposeReasons.size(), 1u);
  EXPECT_EQ(ctx.ComposeReasons[0].Rule, "episode.bare_number");
}

TEST(ParseContextTest, SyncSegmentCandidatesIsIdempotent) {
  model::ParseContext ctx = TwoSegments();
  ctx.Candidates = {{"A", "file", "primary", 90, 1, "candidate.file"},
                    {"B", "parent", "secondary", 50, 0, "candidate.parent"},
                    {"C", "file", "secondary", 40, 7, "candidate.out_of_range"}};
  ctx.SyncSegmentCandidates();
  // The second call must rebuild the lists instead of appending to them; otherwise A would appear
  // twice under segment 1.
  ctx.SyncSegmentCandidates();
  ASSERT_EQ(ctx.SegmentParses[1].Candidates.size(), 1u);
  EXPECT_EQ(ctx.SegmentParses[1].Candidates[0].Value, "A");
  ASSERT_EQ(ctx.SegmentParses[0].Candidates.size(), 1u);
  // The sync also notes the rule of the candidate, once in spite of the two calls. Candidate C
  // names segment 7, which has no entry, and is skipped.
  EXPECT_EQ(ctx.SegmentParses[0].MatchedRules, std::vector<std::string_view>{"candidate.parent"});
}

TEST(ParseContextTest, SetSegmentTitleRunsReplaces) {
  model::ParseContext ctx = TwoSegments();
  ctx.SetSegmentTitleRuns(0, {{0, 1, "A", "title", 10, "title.run"}}, "title.run");
  // The new runs take the place of the old ones, so B remains and A is gone, while the rule name
  // is still listed once.
  ctx.SetSegmentTitleRuns(0, {{1, 2, "B", "title", 10, "title.run"}}, "title.run");
  // Segment 5 has no entry, and the call must leave the others as they are.
  ctx.SetSegmentTitleRuns(5, {{1, 2, "C", "title", 10, "title.run"}}, "title.run");
  ASSERT_EQ(ctx.SegmentParses[0].TitleRuns.size(), 1u);
  EXPECT_EQ(ctx.SegmentParses[0].TitleRuns[0].Value, "B");
  EXPECT_EQ(ctx.SegmentParses[0].MatchedRules.size(), 1u);
}

}  // namespace model_test_cc
}  // namespace
}  // namespace medianame
