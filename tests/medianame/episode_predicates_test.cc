/*
 * Checks the predicates that tell episode numbers, season-episode tokens, title words and
 * collection folders apart. Those that judge plain text are called on short strings, and those
 * that look at tokens or neighbouring segments get a context built from a path. ParseSeasonEpisode
 * is also held against the compiled pattern for the same token, so the two have to change
 * together. Many rows are near misses that mark where a predicate must stop matching.
 */
#include "medianame/rules/episode_predicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/rules/patterns.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace episode_predicates_test_cc {

// The title predicates take the year as an argument, so a constant here keeps their answers the
// same whenever the tests run.
constexpr int kYear = testing::kTestYear;

TEST(EpisodePredicatesTest, WordSets) {
  EXPECT_TRUE(rules::IsResolutionLikeEpisodeNumber("1080"));
  EXPECT_TRUE(rules::IsResolutionLikeEpisodeNumber("720"));
  // The text is compared as written, not by value: 0720 fails although it equals 720 as a number.
  EXPECT_FALSE(rules::IsResolutionLikeEpisodeNumber("0720"));
  EXPECT_FALSE(rules::IsResolutionLikeEpisodeNumber("1081"));
  EXPECT_FALSE(rules::IsResolutionLikeEpisodeNumber("2k"));
  EXPECT_TRUE(rules::IsGenericComposeParentTitle("Movies"));
  // Spaces between the characters don't prevent a match. Merely containing a generic word isn't
  // enough, though: 我的电视剧 below is refused.
  EXPECT_TRUE(rules::IsGenericComposeParentTitle("电 视 剧"));
  EXPECT_TRUE(rules::IsGenericComposeParentTitle("我的下载目录"));
  EXPECT_FALSE(rules::IsGenericComposeParentTitle("我的电视剧"));
  EXPECT_TRUE(rules::IsTechFragmentToken("HEVC"));
  EXPECT_TRUE(rules::IsLikelyGroupPrefix("VCB"));
  EXPECT_TRUE(rules::IsAttachedEpisodeContinuationToken("下篇"));
}

// One to four ASCII digits, with nothing or a version mark after them; the
// digits are those of the text as it stands, the test and the value those of
// the trimmed text.
TEST(EpisodePredicatesTest, BareNumbers) {
  struct Case {
    std::string text;
    std::string digits;
    bool bare;
    int value;
  };
  // The value 0 doesn't say whether the text was a bare number: 0000 is one, 12345 is not, and
  // both give 0. Code that cares has to ask IsBareNumber. The last row shows the split between the
  // functions: the spaces leave BareNumberDigits empty, while the other two trim first.
  const std::vector<Case> cases = {
      {"05", "05", true, 5},   {"12v2", "12", true, 12}, {"0007V10", "0007", true, 7}, {"0000", "0000", true, 0},
      {"12345", "", false, 0}, {"12v", "", false, 0},    {"v2", "", false, 0},         {"1x2", "", false, 0},
      {"05v2a", "", false, 0}, {"０５", "", false, 0},   {"", "", false, 0},           {" 05 ", "", true, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::BareNumberDigits(c.text), c.digits) << c.text;
    EXPECT_EQ(rules::IsBareNumber(c.text), c.bare) << c.text;
    EXPECT_EQ(rules::BareNumberValue(c.text), c.value) << c.text;
  }
}

// A season-episode token: season, episode and a range's last episode; up to
// four season and five episode digits, and the pattern of the same token
// takes the same groups.
TEST(EpisodePredicatesTest, SeasonEpisodeTokens) {
  struct Case {
    std::string text;
    bool parsed;
    std::string season, episode, last;
  };
  // A version mark is dropped from the result and has one or two digits, so v10 passes while a
  // lone v or v123 makes the whole token fail. A separator needs a number after it, and a second
  // range end is refused. The character U+017F, a long s, equals S when case is ignored under
  // Unicode rules, so the parser has to accept it to agree with the pattern.
  const std::vector<Case> cases = {
      {"S01E02", true, "01", "02", ""},
      {"s1e2", true, "1", "2", ""},
      {"S013E18", true, "013", "18", ""},
      {"S113E02", true, "113", "02", ""},
      {"S2009E09", true, "2009", "09", ""},
      {"S01EP01", true, "01", "01", ""},
      {"S101E01-E02", true, "101", "01", "02"},
      {"S41E10478", true, "41", "10478", ""},
      {"S01E123456", false},
      {"S12345E01", false},
      {"S01E02-E03", true, "01", "02", "03"},
      {"S01E02~03", true, "01", "02", "03"},
      {"S01E02e03v2", true, "01", "02", "03"},
      {"S01E12v10", true, "01", "12", ""},
      {"\u017F01E02", true, "01", "02", ""},
      {"S01E123456789", false},
      {"S01E02-", false},
      {"S01E02v", false},
      {"S01E02v123", false},
      {"S01E02-E03-E04", false},
      {"S01", false},
      {"SE02", false},
      {"S01E", false},
      {"XS01E02", false},
      {"", false},
  };
  // Every row goes through both the parser and the pattern. A digit limit or separator changed in
  // one alone shows up here as a mismatch.
  const Pattern& pattern = rules::Patterns().season_episode;
  for (const Case& c : cases) {
    std::array<std::string_view, 3> parts;
    // An ASSERT, so that the groups of a token with the wrong outcome are not compared.
    ASSERT_EQ(rules::ParseSeasonEpisode(c.text, parts), c.parsed) << c.text;
    std::array<std::string_view, 3> groups;
    EXPECT_EQ(pattern.Find(c.text, groups), c.parsed) << c.text;
    // Rows that must fail leave their expected groups empty; what the arrays hold after a failed
    // match is not checked.
    if (!c.parsed) continue;
    EXPECT_EQ(parts[0], c.season) << c.text;
    EXPECT_EQ(parts[1], c.episode) << c.text;
    EXPECT_EQ(parts[2], c.last) << c.text;
    EXPECT_EQ(parts, groups) << c.text;
  }
}

// Numbers, with or without a version mark, and bare punctuation are no title words. The test for a
// word between other tokens also refuses Part2 and HEVC, and the one for text attached to an
// episode number refuses 60fps and a single x.
TEST(EpisodePredicatesTest, TitleWords) {
  EXPECT_FALSE(rules::LooksLikeTitleToken("2019", kYear));
  EXPECT_FALSE(rules::LooksLikeTitleToken("12v2", kYear));
  EXPECT_FALSE(rules::LooksLikeTitleToken("...", kYear));
  EXPECT_TRUE(rules::LooksLikeTitleToken("第一", kYear));
  EXPECT_FALSE(rules::LooksLikeInterveningTitleToken("Part2", kYear));
  EXPECT_FALSE(rules::LooksLikeInterveningTitleToken("HEVC", kYear));
  EXPECT_TRUE(rules::LooksLikeInterveningTitleToken("Finale", kYear));
  EXPECT_FALSE(rules::LooksLikeAttachedEpisodeTitleSuffix("60fps", kYear));
  EXPECT_FALSE(rules::LooksLikeAttachedEpisodeTitleSuffix("x", kYear));
  EXPECT_TRUE(rules::LooksLikeAttachedEpisodeTitleSuffix("大结局", kYear));
  // One title-like field is enough: 05.The_Wedding passes through its words, while 05-2019 has
  // only numbers.
  EXPECT_TRUE(rules::LooksLikeEpisodeTitle("05.The_Wedding", kYear));
  EXPECT_FALSE(rules::LooksLikeEpisodeTitle("05-2019", kYear));
  // Here the rule is the reverse: every field has to be packaging, so a single title word such as
  // 某剧 makes the answer false wherever it stands.
  EXPECT_TRUE(rules::LooksLikePackagingOnlyTitle("1080 国语 WEB"));
  EXPECT_FALSE(rules::LooksLikePackagingOnlyTitle("某剧 国语"));
  // A title of separators alone holds no packaging, and the last field counts.
  EXPECT_FALSE(rules::LooksLikePackagingOnlyTitle("._-"));
  EXPECT_FALSE(rules::LooksLikePackagingOnlyTitle("WEB.1080.某剧"));
  EXPECT_FALSE(rules::LooksLikeEpisodeTitle("2019._", kYear));
  EXPECT_TRUE(rules::LooksLikeEpisodeTitle("2019.Finale", kYear));
  // Brackets, underscores, dots and hyphens all split, and separators that touch, like the ]_
  // here, leave no empty field between them.
  EXPECT_THAT(rules::TitleFields("[Grp]_Show.Name-"), ::testing::ElementsAre("Grp", "Show", "Name"));
  EXPECT_TRUE(rules::LooksLikeLeadingBracketGroupCandidate("Sub-Group & Co"));
  EXPECT_FALSE(rules::LooksLikeLeadingBracketGroupCandidate("Group2"));
  EXPECT_FALSE(rules::LooksLikeLeadingBracketGroupCandidate("某组"));
}

// Titles are compared by a key without case, spaces or punctuation, so " The Show: 2 " becomes
// theshow2 and the-show matches The Show.
TEST(EpisodePredicatesTest, TitleComparison) {
  EXPECT_EQ(rules::ComparableEpisodeSeriesTitle(" The Show: 2 "), "theshow2");
  EXPECT_TRUE(rules::SameEpisodeSeriesTitle("the show", " The Show"));
  // Two empty titles don't count as the same; otherwise two files without a title would seem to
  // belong to one series.
  EXPECT_FALSE(rules::SameEpisodeSeriesTitle("", ""));
  // The longer title comes first: theshowsidestory contains theshow.
  EXPECT_TRUE(rules::ContainsEpisodeSeriesTitle("The Show Side Story", "the-show"));
}

// The folder is Segments[0] in both paths. From 国产剧集 某剧 2K the category word in front and the
// resolution behind are removed, and from Show 2019 1080p the year and the resolution.
TEST(EpisodePredicatesTest, ParentTitles) {
  model::ParseContext ctx = testing::RunRules("国产剧集 某剧 2K/05.mkv");
  EXPECT_EQ(rules::CleanedComposeParentTitle(ctx, ctx.Segments[0]), "某剧");
  model::ParseContext release = testing::RunRules("Show 2019 1080p/05.mkv");
  EXPECT_EQ(rules::VisibleSegmentTitle(release, release.Segments[0]), "Show");
}

// The last argument is the token where the tail starts. In 某剧 05 上 that is 上, token 2, right after
// the number; a title word after it makes the answer false.
TEST(EpisodePredicatesTest, ContinuationTail) {
  model::ParseContext ctx = testing::ContextFor("某剧 05 上.mkv");
  EXPECT_TRUE(rules::HasOnlyAttachedEpisodeContinuationOrReleaseTail(ctx, ctx.Segments[0], 2));
  model::ParseContext titled = testing::ContextFor("某剧 05 上 标题.mkv");
  EXPECT_FALSE(rules::HasOnlyAttachedEpisodeContinuationOrReleaseTail(titled, titled.Segments[0], 2));
  // A start past the last token is no tail at all and gives false, not an empty tail that passes.
  EXPECT_FALSE(rules::HasOnlyAttachedEpisodeContinuationOrReleaseTail(titled, titled.Segments[0], 9));
}

struct SeasonCase {
  std::string text;
  int season;  // 0: not ok
  std::string title;
};

// A single digit right after a Chinese title is taken as its season. Two digits, a Latin title, a
// hyphen in between or a generic name such as 电视剧 are refused.
TEST(EpisodePredicatesTest, AttachedArabicParentSeason) {
  const std::vector<SeasonCase> cases = {
      {"某剧2", 2, "某剧"}, {"某剧21", 0, ""}, {"Show2", 0, ""}, {"某剧-2", 0, ""}, {"电视剧2", 0, ""}};
  for (const auto& c : cases) {
    rules::ParentSeason got = rules::AttachedArabicParentSeason(c.text, kYear);
    EXPECT_EQ(got.Ok, c.season != 0) << c.text;
    // A refused text must leave the season at 0 and the title empty, so no half-filled result
    // reaches a caller that forgets to look at Ok.
    EXPECT_EQ(got.Season, c.season) << c.text;
    EXPECT_EQ(got.Title, c.title) << c.text;
  }
}

struct CollectionCase {
  std::string path;
  bool meta_only;  // of the first segment
};

// Every token has to be about the collection: 共24集 国语 合集 qualifies, 共24集 某剧 doesn't because of its
// title. The same 01-24 counts as a folder but not as a file, so the answer depends on more than
// the tokens.
TEST(EpisodePredicatesTest, CollectionMetaOnlySegments) {
  const std::vector<CollectionCase> cases = {{"01-24/x.mkv", true},        {"Season 1 [1080p]/x.mkv", true},
                                             {"第二季/x.mkv", true},       {"共24集 国语 合集/x.mkv", true},
                                             {"共24集 某剧/x.mkv", false}, {"第二季 国语/x.mkv", true},
                                             {"01-24.mkv", false}};
  for (const auto& c : cases) {
    model::ParseContext ctx = testing::ContextFor(c.path);
    EXPECT_EQ(rules::IsCollectionMetaOnlySegment(ctx.Segments[0]), c.meta_only) << c.path;
  }
  model::ParseContext tail = testing::ContextFor("某剧 共24集 国语/x.mkv");
  int start = 0;
  EXPECT_TRUE(rules::CollectionCountTailStart(tail.Segments[0], &start));
  // 某剧 is token 0 and the count is token 1, so start is where the tail begins and the tokens
  // before it are the title.
  EXPECT_EQ(start, 1);
  EXPECT_TRUE(rules::LooksLikeCollectionParentTitle("某剧 全集"));
  EXPECT_FALSE(rules::LooksLikeCollectionParentTitle("合集目录"));
}

// The last segment is the file whatever its extension. A lone slash still gives a segment, with
// index 0 and no tokens, so index 0 by itself doesn't prove that the path named a file.
TEST(EpisodePredicatesTest, FileAndParentSegments) {
  model::ParseContext folder_like = testing::ContextFor("Show/Season 1/notes.txt");
  EXPECT_EQ(rules::FileSegment(folder_like).Index, 2);
  model::ParseContext empty = testing::ContextFor("/");
  EXPECT_EQ(rules::FileSegment(empty).Index, 0);
  EXPECT_TRUE(rules::FileSegment(empty).Tokens.empty());
  model::ParseContext ctx = testing::ContextFor("Show/05.mkv");
  const model::Segment* parent = nullptr;
  // parent starts as null, so the ASSERT has to stop the test before the pointer is read.
  ASSERT_TRUE(rules::ImmediateParentSegment(ctx, rules::FileSegment(ctx), &parent));
  EXPECT_EQ(parent->Raw, "Show");
  model::ParseContext single = testing::ContextFor("05.mkv");
  EXPECT_FALSE(rules::ImmediateParentSegment(single, rules::FileSegment(single), &parent));
}

// The tokens are Show, www, example, com, 05, x, www, me and 06, numbered from 0. A token is
// judged with its neighbours, which is why the call takes the list and an index: example is noise
// between www and com, and me is noise after www, but x in front of www is not.
TEST(EpisodePredicatesTest, SiteNoiseTokens) {
  model::ParseContext ctx = testing::ContextFor("Show www example com 05 x www me 06.mkv");
  const auto& tokens = ctx.Segments[0].Tokens;
  EXPECT_FALSE(rules::IsSiteNoiseToken(tokens, 0));
  EXPECT_TRUE(rules::IsSiteNoiseToken(tokens, 1));
  EXPECT_TRUE(rules::IsSiteNoiseToken(tokens, 2));
  EXPECT_TRUE(rules::IsSiteNoiseToken(tokens, 3));
  EXPECT_FALSE(rules::IsSiteNoiseToken(tokens, 5));
  EXPECT_TRUE(rules::IsSiteNoiseToken(tokens, 7));
}

}  // namespace episode_predicates_test_cc
}  // namespace
}  // namespace medianame
