/*
 * Checks how findings are condensed into a decision input and how that input becomes a media type,
 * confidence and title. The contexts are put together by hand: a path is split into segments,
 * chosen evidence and title candidates are added, and no rules run over the text. That way two
 * findings can compete at exactly the strengths a case needs. Segments are numbered from the root
 * of the path, so the file has the highest index, and the tests rely on this when they place a
 * finding in a folder or in the file.
 */
#include "medianame/decide/decide.h"

#include <gtest/gtest.h>

#include "medianame/decide/input.h"
#include "medianame/pathsplit/split.h"
#include "medianame/rule_ids.h"
#include "parse_fixture.h"

namespace medianame {
namespace {
namespace decide_test_cc {

using model::EvidenceKind;

// The traits of the row of that rule, which its own findings carry; none
// for a name without a row.
unsigned RowTraits(std::string_view rule) {
  using namespace rule_id;
// Each row of the table expands to one comparison with an early return, so the first row with a
// matching name decides. A name that matches no row reaches the return after the table.
#define ZEQ_DECIDE_TEST_ROW_TRAITS(constant, name, strength, traits) \
  if (rule == (name)) return traits;
  ZEQ_MEDIANAME_RULE_ROWS(ZEQ_DECIDE_TEST_ROW_TRAITS)
#undef ZEQ_DECIDE_TEST_ROW_TRAITS
  return kNoTraits;
}

// A finding of the rule of that name at the strength given, with its row's
// traits.
model::Evidence Ev(EvidenceKind kind, int segment, int token, int value, std::string_view rule, int strength,
                   std::string text = "") {
  // The token range is half-open and one token wide, so token 2 is stored as 2 and 3. The strength
  // comes from the caller and not from the row, which lets a test weigh the same rule differently.
  return {kind, std::move(text), value, segment, token, token + 1, rule, strength, RowTraits(rule)};
}

// A context of the path's segments holding only the given evidence.
model::ParseContext With(std::string_view path, const std::vector<model::Evidence>& evidence,
                         std::vector<model::TitleCandidate> candidates = {}) {
  model::ParseContext ctx = testing::ContextFor(path);
  // The findings are added in the order given, which matters where two of them compete at equal
  // strength or repeat a release value.
  for (const model::Evidence& ev : evidence) rules::AddEvidence(ctx, ev);
  ctx.Candidates = std::move(candidates);
  return ctx;
}

// Role and score are fixed, so the tests differ just in the title's text and in whether it comes
// from the file or the parent.
model::TitleCandidate Title(std::string value, std::string source = "file") {
  return {std::move(value), std::move(source), "primary", 80, 0, "candidate.compose_refined_file_title"};
}

TEST(DecisionInputTest, CompetingFindings) {
  // Years: the file segment and the folder just above replace earlier ones.
  EXPECT_EQ(decide::BuildDecisionInput(With("a/b/c/x.mkv", {Ev(EvidenceKind::kYear, 0, 0, 1999, "release.year", 70),
                                                            Ev(EvidenceKind::kYear, 1, 0, 2005, "release.year", 70)}))
                .Year,
            1999);
  // Here the file is segment 2, so segment 1 is the folder just above it and its 2005 replaces
  // 1999. In the longer path before, the file is segment 3 and segment 1 is too far up to replace
  // anything.
  EXPECT_EQ(decide::BuildDecisionInput(With("a/b/x.mkv", {Ev(EvidenceKind::kYear, 0, 0, 1999, "release.year", 70),
                                                          Ev(EvidenceKind::kYear, 1, 0, 2005, "release.year", 70)}))
                .Year,
            2005);
  // A bare-number episode's token is never the year.
  decide::DecisionInput bare =
      decide::BuildDecisionInput(With("2019.mkv", {Ev(EvidenceKind::kYear, 0, 0, 2019, "release.year", 70),
                                                   Ev(EvidenceKind::kEpisode, 0, 0, 2019, "episode.bare_number", 70)}));
  EXPECT_EQ(bare.Year, 0);
  EXPECT_FALSE(bare.HasFileYear);
  // Seasons: a weak file season does not replace a folder season.
  EXPECT_EQ(
      decide::BuildDecisionInput(With("a/x.mkv", {Ev(EvidenceKind::kSeason, 0, 0, 2, "episode.season_context", 65),
                                                  Ev(EvidenceKind::kSeason, 1, 0, 3, "episode.season_context", 65)}))
          .Season,
      2);
  // With the same folder season, a file season from episode.sxxexx at strength 100 does win, so 3
  // replaces 2.
  EXPECT_EQ(
      decide::BuildDecisionInput(With("a/x.mkv", {Ev(EvidenceKind::kSeason, 0, 0, 2, "episode.season_context", 65),
                                                  Ev(EvidenceKind::kSeason, 1, 0, 3, "episode.sxxexx", 100)}))
          .Season,
      3);
  // Episodes: file beats folder at equal strength, stronger beats weaker.
  EXPECT_EQ(decide::BuildDecisionInput(With("a/x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 5, "r", 70),
                                                        Ev(EvidenceKind::kEpisode, 1, 0, 7, "r", 70)}))
                .Episode,
            7);
  // Both findings are in folders, since the file is segment 3. At equal strength the folder nearer
  // to the file wins, so 6 replaces 5.
  EXPECT_EQ(decide::BuildDecisionInput(With("a/b/c/x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 5, "r", 70),
                                                            Ev(EvidenceKind::kEpisode, 1, 0, 6, "r", 70)}))
                .Episode,
            6);
  EXPECT_EQ(decide::BuildDecisionInput(With("a/x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 5, "r", 90),
                                                        Ev(EvidenceKind::kEpisode, 1, 0, 7, "r", 70)}))
                .Episode,
            5);
  decide::DecisionInput zero =
      decide::BuildDecisionInput(With("x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 0, "r", 85)}));
  // An episode numbered 0 can't be told from a missing one by its value. The flag shows that the
  // finding at strength 85 was counted.
  EXPECT_EQ(zero.Episode, 0);
  EXPECT_TRUE(zero.HasStrongEpisode);
}

TEST(DecisionInputTest, EpisodeEndComesOnlyFromTheFileSegment) {
  // The folder's 12 ends the range of the whole pack. Taking it over would turn the single episode
  // 5 into episodes 5 to 12, so the end stays 0.
  EXPECT_EQ(decide::BuildDecisionInput(
                With("01-12/05.mkv", {Ev(EvidenceKind::kEpisodeRange, 0, 0, 12, "episode.range_context_segment", 58),
                                      Ev(EvidenceKind::kEpisode, 1, 0, 5, "episode.range_parent_bare_file", 76)}))
                .EpisodeEnd,
            0);
  EXPECT_EQ(decide::BuildDecisionInput(With("x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 1, "episode.sxxexx", 100),
                                                      Ev(EvidenceKind::kEpisodeRange, 0, 0, 3, "episode.sxxexx", 95)}))
                .EpisodeEnd,
            3);
}

TEST(DecisionInputTest, SpecialsAndRelease) {
  decide::DecisionInput in = decide::BuildDecisionInput(
      With("a/x.mkv", {Ev(EvidenceKind::kSpecial, 0, 0, 0, "special.op_ed", 95, "OP"),
                       Ev(EvidenceKind::kSpecial, 1, 0, 0, "special.op_ed", 95, "NCED"),
                       Ev(EvidenceKind::kSpecial, 1, 1, 4, "special.kind", 85, "trailer"),
                       Ev(EvidenceKind::kRelease, 1, 2, 0, "release.language", 35, "language:CHS"),
                       Ev(EvidenceKind::kRelease, 1, 3, 0, "release.language", 35, "language:chs"),
                       Ev(EvidenceKind::kRelease, 1, 4, 0, "release.crc", 35, "crc:ABCD1234")}));
  // OP and NCED have the same strength of 95, and the one in the file segment wins over the one in
  // the folder.
  EXPECT_EQ(in.BestSpecialKind, "NCED");
  // The number comes from the trailer finding although the kind comes from NCED, whose value is 0.
  // Kind and number can thus stem from different findings.
  EXPECT_EQ(in.SpecialNumber, 4);
  EXPECT_TRUE(in.HasSerialSpecial);
  // CHS and chs differ just in case and give one entry.
  EXPECT_EQ(in.Release.Languages, std::vector<std::string>{"CHS"});
  // Release findings stand at tokens 2, 3 and 4, and the lowest of them is the start.
  EXPECT_EQ(in.ReleaseTokenStart, 2);
  model::Evidence ed2 = Ev(EvidenceKind::kSpecial, 0, 0, 2, "special.op_ed", 95, "ED2");
  // The score is 10 above the finding's own strength of 95.
  EXPECT_EQ(decide::SpecialKindScore(decide::SpecialKind("ED2"), 0, ed2), 105);
  EXPECT_EQ(decide::SpecialKind("OVA"), "ova");
  EXPECT_EQ(decide::SpecialKind("course_part"), "course_part");
  model::ReleaseInfo release;
  decide::FillRelease(release, "no colon");
  decide::FillRelease(release, "resolution:1080p");
  // The first value of a key is kept, so 720p doesn't replace 1080p.
  decide::FillRelease(release, "resolution:720p");
  EXPECT_EQ(release.Resolution, "1080p");
}

TEST(DecisionInputTest, TitleAndFolderContext) {
  EXPECT_TRUE(
      decide::BuildDecisionInput(With("a/x.mkv", {}, {Title("海边小城 Seaside Town", "parent"), Title("Seaside Town")}))
          .HasBilingualParentTitle);
  // The file title now differs from the parent's Latin part in case alone and no longer counts, so
  // this comparison is case-sensitive.
  EXPECT_FALSE(
      decide::BuildDecisionInput(With("a/x.mkv", {}, {Title("海边小城 Seaside Town", "parent"), Title("seaside town")}))
          .HasBilingualParentTitle);
  EXPECT_TRUE(
      decide::BuildDecisionInput(With("TGC 2019/x.mkv", {}, {Title("TGC 2019", "parent")})).HasEventCollectionTitle);
  // Case and surrounding blanks don't matter, and the folder need not be the file's direct parent.
  // The next two checks show that the whole folder name must match and that a lone segment is the
  // file, not a directory.
  EXPECT_TRUE(decide::BuildDecisionInput(With(" Network /Show/x.mkv", {})).InDemoOrEventDirectory);
  EXPECT_FALSE(decide::BuildDecisionInput(With("network shows/x.mkv", {})).InDemoOrEventDirectory);
  EXPECT_FALSE(decide::BuildDecisionInput(With("Network", {})).InDemoOrEventDirectory);
  decide::DecisionInput none = decide::BuildDecisionInput(With("/", {}));
  EXPECT_EQ(none.FileIndex, -1);
  // Even without segments File points to something with an empty token list, so it can be read
  // without testing FileIndex first.
  EXPECT_TRUE(none.File->Tokens.empty());
}

std::string Decided(const model::ParseContext& c) {
  // Decide gets its own copy, so the table's contexts stay as they were built.
  model::ParseContext ctx = c;
  model::ParseOutcome out = decide::Decide(ctx);
  char conf[16];
  // Two decimals turn the confidence into text that compares exactly, without floating-point
  // tolerance.
  std::snprintf(conf, sizeof conf, "%.2f", out.Confidence);
  // The at call throws on an empty list, so an outcome without a reason fails the test instead of
  // reading past the end.
  return out.MediaType + " " + conf + " " + out.Reasons.at(0).Rule + " s" + std::to_string(out.Season) + " e" +
         std::to_string(out.Episode) + " y" + std::to_string(out.Year);
}

TEST(DecideTest, Rules) {
  struct Case {
    model::ParseContext ctx;
    std::string want;
  };
  model::ParseContext composed =
      With("a/x.mkv", {Ev(EvidenceKind::kEpisode, 1, 0, 3, "episode.parent_title_bare_file", 74)}, {Title("A")});
  // With takes no compose reasons, so this one is added by hand, before the table below copies the
  // context.
  composed.AddComposeReason("episode.parent_title_bare_file", "x");
  // Some neighbours differ in one respect. A numbered OVA from special.serial_kind becomes an
  // episode of season -2, while a numbered trailer from special.kind leaves a weak movie. An
  // opening index with the year in the folder gives an indexed clip with year 0, while the same
  // year in the file name gives a movie of 2015.
  const std::vector<Case> cases = {
      {With("x.mkv", {Ev(EvidenceKind::kYear, 0, 0, 2019, "release.year", 70)}),
       "unknown 0.10 decide.unknown s0 e0 y2019"},
      {With("x.mkv", {Ev(EvidenceKind::kYear, 0, 1, 2019, "release.year", 70)}, {Title("A")}),
       "movie 0.82 decide.movie_year s0 e0 y2019"},
      {With("x.mkv", {Ev(EvidenceKind::kRelease, 0, 1, 0, "release.resolution", 60, "resolution:1080p")}, {Title("A")}),
       "movie 0.62 decide.movie_release s0 e0 y0"},
      {With("x.mkv", {}, {Title("A")}), "movie 0.38 decide.weak_title_movie s0 e0 y0"},
      {With("x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 2, "episode.sxxexx", 100)}),
       "episode 0.90 decide.episode_file_strong s0 e2 y0"},
      {composed, "episode 0.72 decide.episode_compose s0 e3 y0"},
      {With("a/x.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 3, "episode.e", 85)}),
       "episode 0.90 decide.episode_compose s0 e3 y0"},
      {With("a/x.mkv", {Ev(EvidenceKind::kEpisode, 1, 0, 3, "episode.bare_number", 70)}),
       "episode 0.68 decide.episode_compose s0 e3 y0"},
      {With("x.mkv", {Ev(EvidenceKind::kSpecial, 0, 0, 2, "special.serial_kind", 90, "OVA")}),
       "episode 0.68 decide.special_episode s-2 e2 y0"},
      {With("x.mkv", {Ev(EvidenceKind::kSpecial, 0, 0, 2, "special.kind", 85, "trailer")}, {Title("A")}),
       "movie 0.38 decide.weak_title_movie s0 e0 y0"},
      {With("network/x.mkv", {Ev(EvidenceKind::kSpecial, 1, 1, 0, "special.kind", 85, "sample"),
                              Ev(EvidenceKind::kEpisode, 1, 0, 4, "episode.e", 85)}),
       "video 0.55 decide.special_video_exception s0 e4 y0"},
      {With("Gala 2015/01 Opening Ceremony.mkv", {Ev(EvidenceKind::kYear, 0, 1, 2015, "release.year", 70)},
            {Title("A")}),
       "video 0.48 decide.indexed_clip s0 e0 y0"},
      {With("Gala/01 Opening Ceremony 2015.mkv", {Ev(EvidenceKind::kYear, 1, 3, 2015, "release.year", 70)},
            {Title("A")}),
       "movie 0.82 decide.movie_year s0 e0 y2015"},
      {With("TGC/03-05.mkv", {Ev(EvidenceKind::kYear, 0, 0, 2019, "release.year", 70)}, {Title("TGC", "parent")}),
       "video 0.50 decide.indexed_event_clip s0 e0 y0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decided(c.ctx), c.want) << c.ctx.Input;
}

TEST(DecideTest, EpisodeTitle) {
  struct Case {
    std::string path;
    std::vector<model::Evidence> evidence;
    std::vector<int> masked;
    std::string want;
  };
  // The title runs from the episode marker to the first release, year or masked token. In the
  // first path the tokens are S01E05, Pilot, Part and 1080p, so masking token 2 cuts the title to
  // Pilot. An episode from episode.bracket_title_date doesn't stop at the year and yields Pilot
  // 2019. In the last case the title begins inside the episode's own token, right after 第3集.
  const std::vector<Case> cases = {
      {"S01E05 Pilot Part 1080p.mkv",
       {Ev(EvidenceKind::kEpisode, 0, 0, 5, "episode.sxxexx", 100),
        Ev(EvidenceKind::kRelease, 0, 3, 0, "release.resolution", 60, "resolution:1080p")},
       {},
       "Pilot Part"},
      {"S01E05 Pilot Part 1080p.mkv",
       {Ev(EvidenceKind::kEpisode, 0, 0, 5, "episode.sxxexx", 100),
        Ev(EvidenceKind::kRelease, 0, 3, 0, "release.resolution", 60, "resolution:1080p")},
       {2},
       "Pilot"},
      {"E05 Pilot 2019.mkv",
       {Ev(EvidenceKind::kEpisode, 0, 0, 5, "episode.e", 85), Ev(EvidenceKind::kYear, 0, 2, 2019, "release.year", 70)},
       {},
       "Pilot"},
      {"E05 Pilot 2019.mkv",
       {Ev(EvidenceKind::kEpisode, 0, 0, 5, "episode.bracket_title_date", 86),
        Ev(EvidenceKind::kYear, 0, 2, 2019, "release.year", 70)},
       {},
       "Pilot 2019"},
      {"第3集大结局 下.mkv", {Ev(EvidenceKind::kEpisode, 0, 0, 3, "episode.cjk_title_suffix", 94)}, {}, "大结局 下"},
  };
  for (const Case& c : cases) {
    model::ParseContext ctx = With(c.path, c.evidence);
    // Masks must be in place before Decide runs, since it reads them to find where the title ends.
    for (int t : c.masked) rules::AddMask(ctx, 0, t, t + 1, "test");
    EXPECT_EQ(decide::Decide(ctx).EpisodeTitle, c.want) << c.path;
  }
}

}  // namespace decide_test_cc
}  // namespace
}  // namespace medianame
