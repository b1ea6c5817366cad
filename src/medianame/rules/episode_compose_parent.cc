/*
 * Works out which episode a media file is by reading a number in the file's name against the title
 * of a folder above it. ApplyEpisodeParentCompose builds one Scope and hands it to a table of
 * finders in turn. A finder takes the context as const and returns a Finding, so recording is left
 * to that loop. The finders combine mask tests on the number's token with comparisons of cleaned
 * titles. The predicates after the unnamed namespace decide which numbers are free to use and when
 * two titles name the same series.
 */
#include <array>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_compose.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/episode_rule.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/registry.h"
#include "medianame/rules/shared_tests.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::rules {
namespace {
namespace episode_compose_parent_cc {

// The file segment, its parent (may be null) and the year bound of one step.
struct Scope {
  // Scope borrows both segments and owns neither, so it must not outlive the context it was made
  // from.
  const model::Segment* file = nullptr;
  const model::Segment* parent = nullptr;
  int n = 0;
  int year = 0;
  // When this is true most finders give up at once. Those for an indexed folder, for a special
  // suffix and for a range pack do not look at it and still run.
  bool season_context = false;

  const model::Token& token(int i) const { return file->Tokens[i]; }
  std::string_view text(int i) const { return Trim(file->Tokens[i].Text); }
};

bool MakeScope(const model::ParseContext& ctx, Scope* scope) {
  // The empty check has to come first, because the rest relies on there being a file segment. A
  // missing parent is no failure: the pointer is reset to null and finders that need a parent test
  // it themselves.
  if (ctx.Segments.empty()) return false;
  scope->file = &FileSegment(ctx);
  scope->n = static_cast<int>(scope->file->Tokens.size());
  scope->year = ctx.CurrentYear;
  if (!ImmediateParentSegment(ctx, *scope->file, &scope->parent)) scope->parent = nullptr;
  scope->season_context = HasSeasonContext(ctx, scope->file->Index);
  return true;
}

// The file's episode that a step found, and its token; episode 0 when it
// found none.
struct Finding {
  // Index into the file segment's tokens. It means nothing while episode is 0, and since 0 stands
  // for "none", a file numbered "00" never gives an episode here.
  int token = 0;
  int episode = 0;
};

// Joins the tokens before j, leaving token j out, so for "Show 05" and j = 1 the prefix is the
// title alone.
std::string Prefix(const Scope& s, int j) { return JoinTokenTexts(s.file->Tokens, 0, j); }

bool LooksLikeIndexedTitleSegment(const model::Segment& seg, int year) {
  // A lone number is not enough: there must be at least one token after it, and one token that
  // does not look like a title word rejects the whole segment.
  if (seg.Tokens.size() < 2 || !IsComposeBareNumber(seg.Tokens[0].Text, year)) return false;
  for (size_t i = 1; i < seg.Tokens.size(); ++i) {
    if (!LooksLikeTitleToken(seg.Tokens[i].Text, year)) return false;
  }
  return true;
}

bool IsTitleFieldSeparator(char32_t cp) {
  // The search is by code point, not by byte, so full-width brackets and punctuation each count as
  // one separator.
  static constexpr std::u32string_view kSeparators = U"._-[](){}【】（）,:：;；|/\\";
  return util::IsSpace(cp) || kSeparators.find(cp) != std::u32string_view::npos;
}

std::string ComposeComparableIndexedEntryTitle(std::string_view title) {
  // Dropping "之" lets titles that differ only by this particle compare equal. Trimming comes last
  // because the removal can leave a space at either end.
  return std::string(Trim(util::ReplaceAll(ComparableEpisodeSeriesTitle(title), "之", "")));
}

bool IsGenericSerialSpecialSuffixToken(std::string_view text) {
  std::string t = Upper(Trim(text));
  return t == "SP" || t == "OAD" || t == "OVA";
}

bool LooksLikeSpecialSuffixReleaseTailToken(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return false;
  // The subtitle marks are matched as prefixes of a lower-case copy, so "ASS" and "Subs" both
  // pass.
  std::string lower = Lower(t);
  return Patterns().picture_size.Test(t) || IsTechFragmentToken(t) || lower.starts_with("ass") ||
         lower.starts_with("sub");
}

bool HasOnlyAttachedEpisodeTitleOrReleaseTail(const model::ParseContext& ctx, int start, const model::Segment& file) {
  int n = static_cast<int>(file.Tokens.size());
  if (start >= n) return false;
  int passed = 0;
  for (int i = start; i < n; ++i) {
    // The first masked token ends the title part, and from there the release tail test decides for
    // everything left. At least one title token must have come before it, so a tail that starts
    // with release data fails here.
    if (IsMasked(ctx, file.Index, i)) return passed > 0 && HasOnlyReleaseOrSiteNoiseTail(ctx, file, i);
    std::string_view t = Trim(file.Tokens[i].Text);
    // A bare number or a year among the title words rejects the tail, since either could be the
    // real number of the file.
    if (!LooksLikeAttachedEpisodeTitleSuffix(t, ctx.CurrentYear) || !BareNumberDigits(t).empty() ||
        IsReasonableYear(t, ctx.CurrentYear)) {
      return false;
    }
    ++passed;
  }
  return passed > 0;
}

bool HasOnlyBracketMetadataOrReleaseTail(const model::ParseContext& ctx, int start, const model::Segment& file) {
  int n = static_cast<int>(file.Tokens.size());
  // An empty tail counts as a failure, not as a match, so a caller must have at least one token to
  // offer.
  if (start >= n) return false;
  const std::set<int>& metadata = ctx.SegmentMetadataTokens(file.Index);
  for (int i = start; i < n; ++i) {
    if (metadata.count(i)) continue;
    const std::string& text = file.Tokens[i].Text;
    // Tokens already known as metadata are skipped above; any other token must be accounted for by
    // one of these tests, and a single unexplained word fails the tail.
    if (!IsMasked(ctx, file.Index, i) && !IsSiteNoiseToken(file.Tokens, i) && !LooksLikeComposePackagingToken(text) &&
        !LooksLikeSpecialSuffixReleaseTailToken(text)) {
      return false;
    }
  }
  return true;
}

std::string NearestMatchingAncestorSeriesTitle(const model::ParseContext& ctx, int file_index, std::string_view title) {
  // Walks from the segment just before the file towards the root, so the closest matching folder
  // wins. The upper bound is clamped to the segment list, and a file at index 0 has nothing to
  // walk and gets the empty string.
  for (int i = std::min(file_index - 1, static_cast<int>(ctx.Segments.size()) - 1); i >= 0; --i) {
    const model::Segment& seg = ctx.Segments[i];
    if (seg.IsFile || seg.Tokens.empty()) continue;
    std::string c = CleanedComposeParentTitle(ctx, seg);
    if (LooksLikeEpisodeTitle(c, ctx.CurrentYear) && MatchesNearestSeriesTitle(title, c)) return c;
  }
  return "";
}

// An indexed entry folder ("03 Title") holding a bare number.
Finding FindParentIndexedBareFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  // The file must consist of the number alone. The episode is taken from the file and not from the
  // folder's index: "05" inside "03 Title" gives 5.
  if (s.n != 1 || !IsFreeComposeBareNumber(ctx, *s.file, 0)) return {};
  if (s.parent == nullptr || !LooksLikeIndexedTitleSegment(*s.parent, s.year)) return {};
  return {0, BareNumberValue(s.text(0))};
}

// A bare number with a release tail under a titled folder.
Finding FindParentTitleBareFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 1 || !IsFreeComposeBareNumber(ctx, *s.file, 0)) return {};
  if (s.parent == nullptr || !LooksLikeEpisodeTitle(s.parent->Stem, s.year)) return {};
  // The release tail is required in the file and forbidden in the folder. A file named only "05"
  // under a titled folder is therefore not matched by this step.
  if (s.season_context || HasReleaseOrYearEvidence(ctx, s.parent->Index) || !HasReleaseAfter(ctx, s.file->Index, 0)) {
    return {};
  }
  return {0, BareNumberValue(s.text(0))};
}

// A number, then the episode's name.
Finding FindParentTitlePrefixedFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 2 || s.season_context) return {};
  const int f = s.file->Index;
  if (!IsFreeComposeBareNumber(ctx, *s.file, 0) || HasYearAfter(ctx, f, 0) ||
      IsResolutionLikeEpisodeNumber(s.text(0)) || HasReleaseAfter(ctx, f, 0) ||
      HasAdjacentNumericToken(*s.file, 0, s.year) || !HasPlainTitleAfter(*s.file, 0, s.year)) {
    return {};
  }
  if (s.parent == nullptr || HasReleaseOrYearEvidence(ctx, s.parent->Index)) return {};
  std::string p = CleanedComposeParentTitle(ctx, *s.parent);
  // A folder that itself begins with the same number, such as "05 Dawn" for file number "05", is
  // refused, as its number belongs to the entry and it is no series title.
  if (!LooksLikeEpisodeTitle(p, s.year) || IsGenericComposeParentTitle(p) ||
      ParentStartsWithEpisodeNumber(p, s.text(0))) {
    return {};
  }
  std::string r = JoinTokenTexts(s.file->Tokens, 1, s.n);
  // The words after the number must be a name of their own. The containment test runs both ways
  // round, so a remainder that merely repeats or extends the folder's title is rejected.
  if (LooksLikePackagingOnlyTitle(r) || !LooksLikeEpisodeTitle(r, s.year) || ContainsEpisodeSeriesTitle(r, p) ||
      ContainsEpisodeSeriesTitle(p, r)) {
    return {};
  }
  return {0, BareNumberValue(s.text(0))};
}

// A number, an entry title related to the folder's, then a year tail.
Finding FindParentTitlePrefixedFileWithYearTailEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 3 || s.season_context) return {};
  const int f = s.file->Index;
  if (!IsFreeComposeBareNumber(ctx, *s.file, 0) || IsResolutionLikeEpisodeNumber(s.text(0)) ||
      HasReleaseAfter(ctx, f, 0) || HasAdjacentNumericToken(*s.file, 0, s.year)) {
    return {};
  }
  if (s.parent == nullptr || HasReleaseOrYearEvidence(ctx, s.parent->Index)) return {};
  std::string p = CleanedComposeParentTitle(ctx, *s.parent);
  if (!LooksLikeEpisodeTitle(p, s.year) || IsGenericComposeParentTitle(p)) return {};
  int b = FirstFileTailBoundary(ctx, *s.file, 1);
  // Tokens 1 up to b are the entry title and b starts the tail, so b = 1 would leave no title. For
  // "05 Comet Dawn 2019" with the tail at token 3, the title is "Comet Dawn".
  if (b < 2) return {};
  std::string e = JoinTokenTexts(s.file->Tokens, 1, b);
  // The entry must be related to the folder's title without being equal to it: "Comet Dawn" under
  // "Comet" fits, "Comet" under "Comet" does not.
  if (LooksLikePackagingOnlyTitle(e) || !LooksLikeEpisodeTitle(e, s.year) || !MatchesRelaxedIndexedParentTitle(p, e) ||
      SameIndexedEntryTitle(p, e)) {
    return {};
  }
  if (b >= s.n || !HasOnlyYearReleaseOrSiteNoiseTail(ctx, *s.file, b)) return {};
  return {0, BareNumberValue(s.text(0))};
}

// "Comet 2 - 05": a number right before " - NN" is the title's, the number
// after the hyphen the episode.
bool IsTitleNumberBeforeSpacedEpisode(const model::Segment& file, int j) {
  return j + 1 < static_cast<int>(file.Tokens.size()) && HasSpacedHyphenBefore(file, j + 1) &&
         IsBareNumber(file.Tokens[j + 1].Text);
}

// Series title, number, episode words inside the file name.
Finding FindParentTitleEmbeddedNumberFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 3 || s.season_context || s.parent == nullptr || !LooksLikeEpisodeTitle(s.parent->Stem, s.year)) return {};
  std::string p = VisibleSegmentTitle(ctx, *s.parent);
  if (p.empty()) return {};
  const int f = s.file->Index;
  // The bounds keep at least one token before the number for the series and one after it for the
  // episode's words.
  for (int j = 1; j <= s.n - 2; ++j) {
    // Numbers after a hyphen are left out here, while the hyphen finder insists on one, so the two
    // never choose the same token.
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || HasHyphenBeforeToken(*s.file, j) ||
        HasAdjacentNumericToken(*s.file, j, s.year) || IsTitleNumberBeforeSpacedEpisode(*s.file, j) ||
        HasReleaseBefore(ctx, f, j) || HasYearAfter(ctx, f, j) || !ContainsEpisodeSeriesTitle(Prefix(s, j), p) ||
        !HasPlainTitleAfter(*s.file, j, s.year)) {
      continue;
    }
    int n = BareNumberValue(s.text(j));
    // A value outside 1 to 999 only rules out this token; the search goes on to the next.
    if (n < 1 || n > 999) continue;
    return {j, n};
  }
  return {};
}

// A number written together with the episode's name ("Show 05Finale").
Finding FindParentTitleAttachedNumberTitleEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 2 || s.season_context || s.parent == nullptr || !LooksLikeEpisodeTitle(s.parent->Stem, s.year)) return {};
  std::string p = CleanedComposeParentTitle(ctx, *s.parent);
  if (p.empty() || IsGenericComposeParentTitle(p) || LooksLikePackagingOnlyTitle(p)) return {};
  const int f = s.file->Index;
  for (int j = 1; j < s.n; ++j) {
    std::array<std::string_view, 2> g;
    // The whole token, such as "05Finale", is no bare number, so only its mask is tested here. The
    // pattern splits it into "05" and "Finale", and the digits are checked on their own below.
    if (IsClaimedOutsideEpisodes(ctx, f, j) || !Patterns().number_before_title.Find(s.text(j), g)) continue;
    std::string_view number = Trim(g[0]);
    if (!IsComposeBareNumber(number, s.year) || IsResolutionLikeEpisodeNumber(number) ||
        !LooksLikeAttachedEpisodeTitleSuffix(Trim(g[1]), s.year)) {
      continue;
    }
    if (HasReleaseBefore(ctx, f, j) || HasYearAfter(ctx, f, j) || !MatchesRelaxedIndexedParentTitle(p, Prefix(s, j))) {
      continue;
    }
    // Nothing need follow the token, but whatever does must be a known continuation with a release
    // tail, or further title words. Both tests are needed because the second one fails when no
    // title word comes first.
    if (j + 1 < s.n && !HasOnlyAttachedEpisodeContinuationOrReleaseTail(ctx, *s.file, j + 1) &&
        !HasOnlyAttachedEpisodeTitleOrReleaseTail(ctx, j + 1, *s.file)) {
      continue;
    }
    int n = BareNumberValue(number);
    if (n < 1 || n > 999) continue;
    return {j, n};
  }
  return {};
}

// Series title, number, then SP, OAD or OVA.
Finding FindParentTitleNumberSpecialSuffixEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 4 || s.parent == nullptr) return {};
  std::string p = CleanedComposeParentTitle(ctx, *s.parent);
  // The movie test covers the raw folder name as well as the cleaned title, so a marker found in
  // only one of them still stops the step.
  if (!LooksLikeEpisodeTitle(p, s.year) || IsGenericComposeParentTitle(p) ||
      LooksLikeMovieEditionParent(s.parent->Raw) || LooksLikeMovieEditionParent(p)) {
    return {};
  }
  const int f = s.file->Index;
  // Leaves room for the suffix at j + 1 and a tail token at j + 2. "Show 05 OVA 1080p" has j = 1
  // and gives episode 5.
  for (int j = 1; j <= s.n - 3; ++j) {
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || IsResolutionLikeEpisodeNumber(s.text(j))) continue;
    if (!HasTitleBefore(*s.file, j) || HasReleaseBefore(ctx, f, j) || HasYearAfter(ctx, f, j) ||
        HasAdjacentNumericToken(*s.file, j, s.year)) {
      continue;
    }
    if (!IsGenericSerialSpecialSuffixToken(s.text(j + 1)) || !HasReleaseAfter(ctx, f, j + 1)) continue;
    if (!HasOnlyBracketMetadataOrReleaseTail(ctx, j + 2, *s.file)) continue;
    std::string prefix = Prefix(s, j);
    if (!LooksLikeEpisodeTitle(prefix, s.year) || LooksLikeMovieEditionParent(prefix)) continue;
    int n = BareNumberValue(s.text(j));
    if (n < 1 || n > 999) continue;
    return {j, n};
  }
  return {};
}

// Series title, hyphen, number, release tail ("Show - 05 [1080p]").
Finding FindParentHyphenNumericFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 3 || s.season_context || s.parent == nullptr || !LooksLikeEpisodeTitle(s.parent->Stem, s.year)) return {};
  std::string p = VisibleSegmentTitle(ctx, *s.parent);
  const int f = s.file->Index;
  for (int j = 1; j < s.n; ++j) {
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || !HasHyphenBeforeToken(*s.file, j)) continue;
    // The file's own code of season and episode is read without the parent.
    if (IsSeasonCodeWithRepeatedEpisode(ctx, *s.file, j)) return {};
    // The title must stand before the number and no further title words may come between it and
    // the release data, which keeps named episodes out of this step.
    if (!HasTitleBefore(*s.file, j) || HasTitleBeforeRelease(ctx, *s.file, j)) continue;
    if (HasReleaseBefore(ctx, f, j) || !HasReleaseAfter(ctx, f, j) || HasYearAfter(ctx, f, j)) continue;
    std::string prefix = Prefix(s, j);
    if (prefix.empty() || !SameEpisodeSeriesTitle(prefix, p)) continue;
    int n = BareNumberValue(s.text(j));
    if (n == 0) continue;
    return {j, n};
  }
  return {};
}

// A bare number under a folder "Title 01-12".
Finding FindParentRangePackBareNumericFileEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 1 || !IsFreeComposeBareNumber(ctx, *s.file, 0)) return {};
  if (s.n > 1 && !HasOnlyReleaseOrSiteNoiseTail(ctx, *s.file, 1)) return {};
  if (s.parent == nullptr) return {};
  RangePack pack = ParseParentTitleRangePack(*s.parent, s.year);
  if (!pack.Ok || !LooksLikeEpisodeTitle(pack.Title, s.year)) return {};
  int n = BareNumberValue(s.text(0));
  // Only the upper end of the range limits the number: for "Title 01-12", 12 is accepted while 13
  // and 0 are not.
  if (n == 0 || n > pack.Last) return {};
  return {0, n};
}

// A title naming the series of a higher folder, the number last.
Finding FindNearestSeriesTrailingNumberEpisode(const model::ParseContext& ctx, const Scope& s) {
  if (s.n < 2 || s.season_context || HasSpecialEvidence(ctx, s.file->Index)) return {};
  const int k = s.n - 1;
  const int f = s.file->Index;
  if (!IsFreeComposeBareNumber(ctx, *s.file, k) || HasReleaseBefore(ctx, f, k) || HasYearAfter(ctx, f, k) ||
      HasAdjacentNumericToken(*s.file, k, s.year)) {
    return {};
  }
  std::string t = Prefix(s, k);
  if (!LooksLikeEpisodeTitle(t, s.year)) return {};
  std::string series = NearestMatchingAncestorSeriesTitle(ctx, f, t);
  if (series.empty()) return {};
  // A title that is simply the series again, with no version or season mark of its own, is
  // refused. It passes if it carries such a mark or still differs from the series once the marks
  // are removed.
  if (SameSeriesWithoutVersionNoise(t, series) && !HasExplicitSeriesVersionNoise(t)) return {};
  return {k, BareNumberValue(s.text(k))};
}

// One step of the composition: the rule its finding is recorded under, the
// reason it gives, and the test that finds the file's episode.
struct ParentStep {
  // Held as a pointer, so the rule rows must live as long as the table.
  const rule_id::RuleRow* rule;
  std::string_view reason;
  Finding (*find)(const model::ParseContext&, const Scope&);
};

// Each step reads the context afresh, but none of them records a season,
// so the scope's season context holds for all of them.
constexpr ParentStep kParentSteps[] = {
    {&rule_id::kEpisodeParentIndexedBareFile, "文件裸数字与父目录索引标题结构组合为剧集",
     &FindParentIndexedBareFileEpisode},
    {&rule_id::kEpisodeParentTitleBareFile, "文件裸数字与父目录标题及发布尾巴组合为剧集",
     &FindParentTitleBareFileEpisode},
    {&rule_id::kEpisodeParentTitlePrefixedFile, "文件序号加集名与真实父标题组合为剧集",
     &FindParentTitlePrefixedFileEpisode},
    {&rule_id::kEpisodeParentPrefixedFileYearTail, "文件序号加同名条目与年份尾巴组合为剧集",
     &FindParentTitlePrefixedFileWithYearTailEpisode},
    {&rule_id::kEpisodeParentTitleEmbeddedNumber, "文件标题中段集号与真实父标题组合为剧集",
     &FindParentTitleEmbeddedNumberFileEpisode},
    {&rule_id::kEpisodeParentTitleAttachedNumberTitle, "文件尾部数字连写集名与父级系列标题组合为剧集",
     &FindParentTitleAttachedNumberTitleEpisode},
    {&rule_id::kEpisodeParentTitleNumberSpecialSuffix, "文件标题集号加 OVA/OAD/SP 后缀与父级系列目录组合为剧集",
     &FindParentTitleNumberSpecialSuffixEpisode},
    {&rule_id::kEpisodeParentTitleHyphenNumber, "文件标题连字符集号与真实父标题组合为剧集",
     &FindParentHyphenNumericFileEpisode},
    {&rule_id::kEpisodeParentRangePackBareFile, "文件裸数字与父目录标题范围包组合为剧集",
     &FindParentRangePackBareNumericFileEpisode},
    {&rule_id::kEpisodeNearestSeriesTrailingNumber, "文件尾部集号与最近真实系列标题组合为剧集",
     &FindNearestSeriesTrailingNumberEpisode},
};

}  // namespace episode_compose_parent_cc
}  // namespace

bool IsClaimedOutsideEpisodes(const model::ParseContext& ctx, int segment, int t) {
  // A segment without a parse has no masks, so its tokens count as unclaimed.
  if (segment < 0 || segment >= static_cast<int>(ctx.SegmentParses.size())) return false;
  // Mask ranges are half open. Masks set by episode rules are ignored on purpose, which lets a
  // later step use a number that an earlier episode step has already taken.
  for (const model::Mask& m : ctx.SegmentParses[segment].Masks) {
    // The number of "Season 2" is the season's, never an episode.
    if (m.Start <= t && t < m.End && (!m.Rule.starts_with("episode.") || m.Rule == rule_id::kEpisodeSeasonContext)) {
      return true;
    }
  }
  return false;
}

bool IsFreeComposeBareNumber(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  // The index t is not checked, so callers must first make sure that the token exists.
  return !IsClaimedOutsideEpisodes(ctx, seg.Index, t) && IsComposeBareNumber(seg.Tokens[t].Text, ctx.CurrentYear);
}

bool IsComposeBareNumber(std::string_view text, int year) {
  std::string_view t = Trim(text);
  // A number that reads as a plausible year is never taken as an episode, whatever the position.
  return !BareNumberDigits(t).empty() && !IsReasonableYear(t, year);
}

std::string ComposeComparableSeriesTitle(std::string_view title) {
  std::string comparable = ComparableEpisodeSeriesTitle(title);
  // Marks are removed after the title is normalised, so the pattern has to match the normalised
  // form. A title made of nothing but marks ends up empty.
  Patterns().version_or_season_noise.RemoveAll(&comparable);
  return std::string(Trim(comparable));
}

bool SameSeriesWithoutVersionNoise(std::string_view a, std::string_view b) {
  // Two titles that both reduce to the empty string count as the same here, unlike in
  // MatchesNearestSeriesTitle.
  return ComposeComparableSeriesTitle(a) == ComposeComparableSeriesTitle(b);
}

bool HasExplicitSeriesVersionNoise(std::string_view title) {
  std::string_view t = Trim(title);
  return !t.empty() && Patterns().version_or_season_noise.Test(t);
}

bool MatchesNearestSeriesTitle(std::string_view a, std::string_view b) {
  if (ContainsEpisodeSeriesTitle(a, b) || ContainsEpisodeSeriesTitle(b, a)) return true;
  std::string ca = ComposeComparableSeriesTitle(a);
  std::string cb = ComposeComparableSeriesTitle(b);
  // The empty checks are essential: searching for an empty string always succeeds, so an empty
  // title would otherwise match any series.
  return !ca.empty() && !cb.empty() && (ca.find(cb) != std::string::npos || cb.find(ca) != std::string::npos);
}

bool MatchesRelaxedIndexedParentTitle(std::string_view a, std::string_view b) {
  // Unlike MatchesNearestSeriesTitle, this keeps version and season marks unless
  // ComparableEpisodeSeriesTitle drops them, and ignores "之" instead.
  std::string ca = episode_compose_parent_cc::ComposeComparableIndexedEntryTitle(a);
  std::string cb = episode_compose_parent_cc::ComposeComparableIndexedEntryTitle(b);
  if (ca.empty() || cb.empty()) return false;
  return ca == cb || ca.find(cb) != std::string::npos || cb.find(ca) != std::string::npos;
}

bool SameIndexedEntryTitle(std::string_view a, std::string_view b) {
  std::string ca = episode_compose_parent_cc::ComposeComparableIndexedEntryTitle(a);
  // One empty check is enough, because equality then means that the other side is not empty
  // either.
  return !ca.empty() && ca == episode_compose_parent_cc::ComposeComparableIndexedEntryTitle(b);
}

bool ParentStartsWithEpisodeNumber(std::string_view parent_title, std::string_view number) {
  std::string_view p = Trim(parent_title);
  std::string_view num = Trim(number);
  // The digits are compared as text and not by value, so "5" does not match a title starting with
  // "05".
  if (p.empty() || num.empty() || !p.starts_with(num)) return false;
  if (p.size() == num.size()) return true;
  // The number must end at a separator: with "05", the title "05 Dawn" matches but "050 Dawn" does
  // not. The prefix match puts the decode offset at the start of a character.
  return episode_compose_parent_cc::IsTitleFieldSeparator(util::DecodeRune(p, num.size()).cp);
}

bool LooksLikeMovieEditionParent(std::string_view text) {
  std::string t = Lower(Trim(text));
  if (t.empty()) return false;
  // Entries must be in lower case, as they are searched for in a lowered copy. They match anywhere
  // in the text, even inside a longer word.
  static constexpr std::array<std::string_view, 6> kWords = {"剧场版", "劇場版",    "映画",
                                                             "movie",  "the movie", "gekijouban"};
  for (std::string_view w : kWords) {
    if (t.find(w) != std::string::npos) return true;
  }
  return false;
}

void ApplyEpisodeParentCompose(model::ParseContext& ctx) {
  episode_compose_parent_cc::Scope s;
  if (!episode_compose_parent_cc::MakeScope(ctx, &s)) return;
  // There is no early exit: after a hit the remaining steps still run, so one file can gain
  // findings from several rules, recorded in table order. Moving a row changes that order.
  for (const episode_compose_parent_cc::ParentStep& step : episode_compose_parent_cc::kParentSteps) {
    const episode_compose_parent_cc::Finding found = step.find(ctx, s);
    if (found.episode == 0) continue;
    // The episode and its reason are recorded under the same rule, so both must be changed
    // together.
    AddEpisode(ctx, s.file->Index, found.token, *step.rule, found.episode, 0);
    ctx.AddComposeReason(*step.rule, step.reason);
  }
}

}  // namespace medianame::rules
