/*
 * Tests the rules that mark specials (openings, endings, trailers, course parts) and release
 * groups. The special tests apply that one rule to a bare context and compare the complete
 * evidence of the file, while the group tests run the rules together and then filter the evidence
 * by rule name. Both compare evidence as text that gives the field, value, number, half-open token
 * range, rule and score. A change to any of these, or to the order in which evidence is added,
 * therefore fails a case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "medianame/rules/group_rules.h"
#include "medianame/rules/special_rule.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace special_group_test_cc {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// Walks the evidence in the outer loop, so the result keeps the order in which it was added. An
// entry is listed once for each prefix it matches, so overlapping prefixes would give duplicates.
std::vector<std::string> OfRules(const model::ParseContext& ctx, std::initializer_list<std::string_view> prefixes) {
  std::vector<std::string> out;
  for (const model::Evidence& ev : ctx.Evidence) {
    for (std::string_view p : prefixes) {
      if (ev.Rule.starts_with(p)) out.push_back(testing::Describe(ev));
    }
  }
  return out;
}

// An empty evidence list is a real expectation: the rule must then add nothing at all.
struct SpecialCase {
  std::string path;
  std::vector<std::string> evidence;
};

// A numbered marker gives two entries: "ED2" yields the special with number 2 and also episode 2
// at a lower score. A marker without a number, such as "OP", carries 0 and yields no episode, and
// neither does "SP0". Course parts keep no number and stop below four digits: "p120" matches,
// "P1000" does not.
TEST(SpecialRuleTest, Table) {
  const std::vector<SpecialCase> cases = {
      {"Show OP.mkv", {"special OP 0 [1,2) special.op_ed 95"}},
      {"Show ED2.mkv", {"special ED2 2 [1,2) special.op_ed 95", "episode 2 2 [1,2) special.op_ed_episode 82"}},
      {"Show NCOP01.mkv", {"special NCOP01 1 [1,2) special.op_ed 95", "episode 1 1 [1,2) special.op_ed_episode 82"}},
      {"Show ncedep3.mkv", {"special NCEDEP3 3 [1,2) special.op_ed 95", "episode 3 3 [1,2) special.op_ed_episode 82"}},
      {"Show ED2 com.mkv", {}},
      {"Show SP03.mkv", {"special SP03 3 [1,2) special.serial_kind 90", "episode 3 3 [1,2) special.serial_episode 80"}},
      {"Show SP0.mkv", {"special SP0 0 [1,2) special.serial_kind 90"}},
      {"Show sp.mkv", {"special sp 0 [1,2) special.kind 85"}},
      {"Show Trailer.mkv", {"special Trailer 0 [1,2) special.kind 85"}},
      {"某剧 映前秀.mkv", {"special 映前秀 0 [1,2) special.kind 85"}},
      {"Course P01.mkv", {"special course_part 0 [1,2) special.course_part 80"}},
      {"Course p120.mkv", {"special course_part 0 [1,2) special.course_part 80"}},
      {"Course P1000.mkv", {}},
  };
  for (const auto& c : cases) {
    model::ParseContext ctx = testing::ContextFor(c.path);
    rules::SpecialRule().Apply(ctx);
    EXPECT_THAT(testing::FileEvidence(ctx), ElementsAreArray(c.evidence)) << c.path;
  }
}

TEST(SpecialRuleTest, LooksAtMaskedTokens) {
  model::ParseContext ctx = testing::ContextFor("Show Sample.mkv");
  // Token 1 is "Sample". Masking it first shows that the rule still reads tokens another rule has
  // claimed.
  rules::AddMask(ctx, 0, 1, 2, "noise.site");
  rules::SpecialRule().Apply(ctx);
  EXPECT_THAT(testing::FileEvidence(ctx), ElementsAre("special Sample 0 [1,2) special.kind 85"));
}

struct GroupCase {
  std::string path;
  std::vector<std::string> groups;  // group evidence, in order
};

TEST(GroupRulesTest, PrefixAndTail) {
  // In a tail the groups are listed from the end backwards: "x264-ONE-TWO" gives TWO at token 6
  // first, then ONE at token 5. Token positions count after splitting, so "WEB-DL" takes two
  // places and moves GROUP to token 7. All-caps words such as BLEACH directly before S01E01 must
  // not be taken for a group.
  const std::vector<GroupCase> cases = {
      {"[Moe-Subs] 某剧 第05集 [1080p].mkv", {"release group:Moe-Subs 0 [0,1) release.group_prefix 25"}},
      // A lone leading block before a title word names the group with or
      // without episode evidence; numbers, years and numbered parts do not.
      {"[Moe-Subs] 某剧 [1080p].mkv", {"release group:Moe-Subs 0 [0,1) release.group_prefix 25"}},
      {"[DB]_Bleach_225_[C63D149C].avi", {"release group:DB 0 [0,1) release.group_prefix 25"}},
      {"【喵萌奶茶屋】葬送的芙莉莲 - 05 [1080P].mp4", {"release group:喵萌奶茶屋 0 [0,1) release.group_prefix 25"}},
      {"[Toradora!] 01 - Tiger and Dragon.mkv", {}},
      {"[2019] Movie.mkv", {}},
      {"[Some Title] Vol 2.mkv", {}},
      {"(Grp) Title.mkv", {}},
      {"[III] 某剧 第05集.mkv", {}},
      {"ABCD 某剧 EP05.mkv", {"release group:ABCD 0 [0,1) release.group_prefix 25"}},
      {"BLEACH S01E01.mkv", {}},
      {"Abc&Def 某剧 EP05.mkv", {"release group:Abc&Def 0 [0,1) release.group_prefix 25"}},
      {"Movie.2019.1080p.BluRay.x264-GROUP.mkv", {"release group:GROUP 0 [5,6) release.group_tail 25"}},
      {"Movie.2019.1080p.BluRay.x264-ONE-TWO.mkv",
       {"release group:TWO 0 [6,7) release.group_tail 25", "release group:ONE 0 [5,6) release.group_tail 25"}},
      {"Movie.2019.1080p.WEB-DL.x264.AAC-GROUP.mkv", {"release group:GROUP 0 [7,8) release.group_tail 25"}},
      {"THE.MOVIE.2019.1080p.mkv", {}},
      {"BLEACH.S01E01.1080p.mkv", {}},
      {"Movie GROUP.mkv", {}},
  };
  for (const auto& c : cases) {
    // The other rules add evidence of their own here, so only entries of the group rules are
    // compared.
    EXPECT_THAT(OfRules(testing::RunRules(c.path), {"release.group"}), ElementsAreArray(c.groups)) << c.path;
  }
}

TEST(GroupRulesTest, BracketGroupMasksTheWholeBracket) {
  model::ParseContext ctx = testing::RunRules("[Moe Subs] 某剧 第05集.mkv");
  EXPECT_THAT(OfRules(ctx, {"release.group"}), ElementsAre("release group:Moe Subs 0 [0,1) release.group_prefix 25"));
  // The evidence range names just the first token, but the mask has to cover both words of "Moe
  // Subs"; otherwise "Subs" would stay free for later title reading.
  EXPECT_THAT(testing::SegmentMasks(ctx, 0), Contains("[0,2) release.group_prefix"));
}

TEST(GroupRulesTest, CompoundGroupAndAllCapsTitle) {
  EXPECT_TRUE(rules::IsCompoundGroup("ABC&DEF"));
  EXPECT_TRUE(rules::IsCompoundGroup("abc+def+ghi"));
  // Having a joiner is not enough: one-letter parts are refused, as is the empty part that a
  // trailing "&" leaves behind.
  EXPECT_FALSE(rules::IsCompoundGroup("A&B"));
  EXPECT_FALSE(rules::IsCompoundGroup("ABC&"));
  EXPECT_FALSE(rules::IsCompoundGroup("ABCDEF"));
}

}  // namespace special_group_test_cc
}  // namespace
}  // namespace medianame
