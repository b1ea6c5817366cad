#include <array>
#include <set>
#include <span>
#include <string>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/episode_compose.h"
#include "medianame/rules/episode_predicates.h"
#include "medianame/rules/episode_rule.h"
#include "medianame/rules/patterns.h"
#include "medianame/rules/registry.h"
#include "medianame/rules/shared_tests.h"

namespace medianame::rules {
namespace {
namespace episode_compose_context_cc {

using model::EvidenceKind;

struct FileScope {
  const model::Segment* file = nullptr;
  const model::Segment* parent = nullptr;
  int n = 0;
  int year = 0;
  std::string_view text(int i) const { return Trim(file->Tokens[i].Text); }
};

bool MakeFileScope(const model::ParseContext& ctx, FileScope* s) {
  if (ctx.Segments.empty()) return false;
  s->file = &FileSegment(ctx);
  s->n = static_cast<int>(s->file->Tokens.size());
  s->year = ctx.CurrentYear;
  if (!ImmediateParentSegment(ctx, *s->file, &s->parent)) s->parent = nullptr;
  return true;
}

bool SeasonAbove(const model::ParseContext& ctx, const FileScope& s) { return HasSeasonContext(ctx, s.file->Index); }

// The file segment names its own season (S02E05, Season 3 ...).
bool FileHasPositiveSeason(const model::ParseContext& ctx, const FileScope& s) {
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment == s.file->Index && ev.Kind == EvidenceKind::kSeason && ev.IntValue > 0) return true;
  }
  return false;
}

void MaskCollectionMetaSegments(model::ParseContext& ctx) {
  for (const model::Segment& seg : ctx.Segments) {
    int n = static_cast<int>(seg.Tokens.size());
    int k = 0;
    if (CollectionCountTailStart(seg, &k)) AddMask(ctx, seg.Index, k, n, rule_id::kEpisodeCollectionCountTail);
    if (IsCollectionMetaOnlySegment(seg)) AddMask(ctx, seg.Index, 0, n, rule_id::kEpisodeCollectionMetaSegment);
  }
}

// "Comet.S02/comet.0208", "Season 2/Comet.203": three or four digits that
// open with the season of a folder above are that season's code; the
// episode is the last two. Else n.
int EpisodeOfSeasonCode(const model::ParseContext& ctx, const FileScope& s, std::string_view digits, int n) {
  if (digits.size() < 3 || Atoi(digits.substr(digits.size() - 2)) == 0) return n;
  const int season = Atoi(digits.substr(0, digits.size() - 2));
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment < s.file->Index && ev.Kind == EvidenceKind::kSeason && ev.IntValue == season) {
      return Atoi(digits.substr(digits.size() - 2));
    }
  }
  return n;
}

void AddSeasonContextBareNumericFileEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 1 || !SeasonAbove(ctx, s)) return;
  // "2091.S01E02": a number before the file's own episode is its title.
  if (!IsFreeComposeBareNumber(ctx, *s.file, 0) || HasYearAfter(ctx, s.file->Index, 0) ||
      HasAnyEpisodeEvidenceAtSegment(ctx, s.file->Index)) {
    return;
  }
  if (s.n > 1 && !HasPlainTitleAfter(*s.file, 0, s.year) && !HasOnlySiteNoiseTail(ctx, *s.file, 1)) return;
  int n = EpisodeOfSeasonCode(ctx, s, BareNumberDigits(s.text(0)), BareNumberValue(s.text(0)));
  if (n == 0) return;
  constexpr const rule_id::RuleRow& kRule = rule_id::kEpisodeSeasonContextBareFile;
  AddEpisode(ctx, s.file->Index, 0, kRule, n, 0);
  ctx.AddComposeReason(kRule, "文件首数字与父级季信息组合为剧集");
  if (HasOnlySiteNoiseTail(ctx, *s.file, 1)) {
    AddMask(ctx, s.file->Index, 1, s.n, rule_id::kEpisodeSeasonContextSiteNoiseTail);
  }
}

bool HasAdjacentNumericTokenOutsideRange(const model::Segment& seg, int t, int s, int e) {
  auto bare = [&](int i) {
    return i >= 0 && i < static_cast<int>(seg.Tokens.size()) && (i < s || i >= e) && IsBareNumber(seg.Tokens[i].Text);
  };
  return bare(t - 1) || bare(t + 1);
}

// A season of the file read from its own words, then a free number right
// after it: the season's episode.
bool AddInlineSeasonEpisodeAfter(model::ParseContext& ctx, const FileScope& s, const model::Evidence& season) {
  const int f = s.file->Index;
  const int start = season.TokenStart;
  const int e = season.TokenEnd;
  if (start >= e || e >= s.n || !IsFreeComposeBareNumber(ctx, *s.file, e)) return false;
  if (HasEpisodeEvidenceAt(ctx, f, e) || HasAdjacentNumericTokenOutsideRange(*s.file, e, start, e) ||
      HasYearAfter(ctx, f, e) || !HasTitleBefore(*s.file, e) || HasReleaseBefore(ctx, f, e)) {
    return false;
  }
  int a = e + 1;
  int b = a < s.n && Lower(s.text(a)) == "end" ? a + 1 : a;
  // "某勇者 S2 (14)": a number that ends the name needs nothing after it.
  if (b < s.n && !HasReleaseAfter(ctx, f, e)) return false;
  if (b != FirstFileTailBoundary(ctx, *s.file, a) && b < s.n && !HasOnlyReleaseOrSiteNoiseTail(ctx, *s.file, b)) {
    return false;
  }
  // After a season, "00" is that season's episode 0.
  int n = BareNumberValue(s.text(e));
  if (n == 0 && !s.text(e).starts_with("00")) return false;
  constexpr const rule_id::RuleRow& kRule = rule_id::kEpisodeInlineSeasonNumericFile;
  AddEpisode(ctx, f, e, kRule, n, 0);
  ctx.AddComposeReason(kRule, "文件同段季信息与后续裸数字组合为剧集");
  if (a < b) AddMask(ctx, f, a, b, rule_id::kEpisodeInlineSeasonNumericFileTail);
  return true;
}

// "某剧 Season 2 ／ Some Show Season 2 [11]": each season in turn, the first
// followed by a number wins.
void AddInlineSeasonNumericFileEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 3) return;
  const int f = s.file->Index;
  const size_t count = ctx.Evidence.size();
  for (size_t k = 0; k < count; ++k) {
    const model::Evidence& ev = ctx.Evidence[k];
    if (ev.Segment != f || ev.Kind != EvidenceKind::kSeason) continue;
    if (ev.Rule != rule_id::kEpisodeSeasonContext && ev.Rule != rule_id::kEpisodeCjkSeasonContext &&
        ev.Rule != rule_id::kEpisodeOrdinalSeason && ev.Rule != rule_id::kEpisodeCjkParenSeason) {
      continue;
    }
    // Copied: adding the episode may grow the evidence.
    const model::Evidence season = ev;
    if (AddInlineSeasonEpisodeAfter(ctx, s, season)) return;
  }
}

// "Some Film 2018 720p WEB-DL-GRP": a scene release of a film, named by its
// year and a group joined by a hyphen to its last release word; a bare
// number below it is a file of the film.
bool IsFilmReleaseFolder(const model::ParseContext& ctx, const model::Segment& seg) {
  const int n = static_cast<int>(seg.Tokens.size());
  if (n < 3 || seg.Tokens[n - 2].End > seg.Tokens[n - 1].Start ||
      std::string_view(seg.Stem).substr(seg.Tokens[n - 2].End, seg.Tokens[n - 1].Start - seg.Tokens[n - 2].End) !=
          "-") {
    return false;
  }
  bool year = false;
  bool release = false;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    year = year || ev.Kind == EvidenceKind::kYear;
    release = release || (ev.Kind == EvidenceKind::kRelease && ev.TokenEnd == n - 1);
  }
  return year && release;
}

void AddParentCleanTitleBareNumericFileEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 1 || SeasonAbove(ctx, s)) return;
  if (s.parent != nullptr && IsFilmReleaseFolder(ctx, *s.parent)) return;
  if (!IsFreeComposeBareNumber(ctx, *s.file, 0) || IsResolutionLikeEpisodeNumber(s.text(0))) return;
  if (s.n > 1 && !HasOnlyReleaseOrSiteNoiseTail(ctx, *s.file, 1)) return;
  if (s.parent == nullptr) return;
  std::string title = CleanedComposeParentTitle(ctx, *s.parent);
  if (!LooksLikeEpisodeTitle(title, s.year) || IsGenericComposeParentTitle(title)) return;
  int n = BareNumberValue(s.text(0));
  if (n == 0) return;
  constexpr const rule_id::RuleRow& kRule = rule_id::kEpisodeParentCleanTitleBareFile;
  AddEpisode(ctx, s.file->Index, 0, kRule, n, 0);
  ctx.AddComposeReason(kRule, "文件裸数字与父目录清洗标题组合为剧集");
}

void MaskBracketDateTail(model::ParseContext& ctx, const FileScope& s, int j) {
  const int f = s.file->Index;
  int y = -1;
  for (int i = j + 1; i < s.n; ++i) {
    if (IsReasonableYear(s.text(i), s.year)) {
      y = i;
      break;
    }
  }
  if (y < 0) return;
  if (y > j + 1) AddMask(ctx, f, j + 1, y, rule_id::kEpisodeBracketTitleDatePart);
  int m = y + 1;
  int k = m;
  if (m < s.n && IsMonthDayRangeToken(s.text(m))) k = m + 1;
  while (k < s.n && k <= y + 2 && IsBareNumber(s.text(k)) && BareNumberValue(s.text(k)) >= 1 &&
         BareNumberValue(s.text(k)) <= 31) {
    ++k;
  }
  if (k > m) AddMask(ctx, f, m, k, rule_id::kEpisodeBracketTitleDateContext);
}

void AddBracketTitleEpisodeDate(model::ParseContext& ctx, const FileScope& s) {
  brackets::TitleEpisodeDate layout = brackets::LeadingTitleEpisodeDate(ctx.SegmentLeading(s.file->Index).Blocks);
  if (!layout.Found) return;
  for (int j = 0; j < s.n; ++j) {
    if (s.text(j) != layout.EpisodeText) continue;
    AddEpisode(ctx, s.file->Index, j, rule_id::kEpisodeBracketTitleDate, layout.Episode, 0);
    MaskBracketDateTail(ctx, s, j);
    return;
  }
}

void AddBracketedTitleNumericMetadataEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 2 || SeasonAbove(ctx, s) || s.parent == nullptr || !LooksLikeEpisodeTitle(s.parent->Stem, s.year)) return;
  std::vector<model::Block> blocks = brackets::Blocks(s.file->Stem);
  if (blocks.size() < 2) return;
  std::string_view lead = Trim(std::string_view(s.file->Stem).substr(0, blocks[0].Start));
  if (!LooksLikeEpisodeTitle(lead, s.year)) return;
  std::string parent_title = VisibleSegmentTitle(ctx, *s.parent);
  if (parent_title.empty() || !ContainsEpisodeSeriesTitle(parent_title, lead)) return;
  std::string_view first = Trim(blocks[0].Content);
  if (!IsBareNumber(first) || IsReasonableYear(first, s.year)) return;
  for (size_t b = 1; b < blocks.size(); ++b) {
    std::string_view content = Trim(blocks[b].Content);
    if (!brackets::IsMetadataContent(content, {}) && !Patterns().picture_size.Test(content)) return;
  }
  for (int j = 0; j < s.n; ++j) {
    const model::Token& token = s.file->Tokens[j];
    if (token.Start < blocks[0].ContentStart || token.End > blocks[0].ContentEnd) continue;
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || BareNumberValue(s.text(j)) == 0) continue;
    AddEpisode(ctx, s.file->Index, j, rule_id::kEpisodeBracketTitleNumberMetadata, BareNumberValue(s.text(j)), 0);
    return;
  }
}

// "- 39 (137) [v2]": the absolute number after the episode, and the version
// marks after it, are no episode title.
void MaskAbsoluteNumber(model::ParseContext& ctx, const FileScope& s, int t) {
  int end = t + 1;
  while (end < s.n && Patterns().version_mark.Test(s.text(end))) ++end;
  AddMask(ctx, s.file->Index, t, end, rule_id::kEpisodeAbsoluteNumber);
}

// "[Title][03(61)]": a block of the episode and, in round brackets, its
// absolute number, after a title.
void AddBracketEpisodeWithAbsolute(model::ParseContext& ctx, const FileScope& s) {
  const int f = s.file->Index;
  if (s.n < 3 || HasAnyEpisodeEvidenceAtSegment(ctx, f)) return;
  for (const model::Block& b : ctx.SegmentBlocks(f)) {
    const std::string_view content = Trim(b.Content);
    if ((b.Open != "[" && b.Open != "【") || !content.ends_with(')') ||
        !Patterns().bracket_episode_absolute.Test(content)) {
      continue;
    }
    int j = 0;
    while (j < s.n && s.file->Tokens[j].Start < b.ContentStart) ++j;
    if (j == 0 || j + 1 >= s.n || !IsFreeComposeBareNumber(ctx, *s.file, j)) return;
    const int n = BareNumberValue(s.text(j));
    if (n == 0) return;
    AddEpisode(ctx, f, j, rule_id::kEpisodeBracketEpisodeAbsolute, n, 0);
    MaskAbsoluteNumber(ctx, s, j + 1);
    return;
  }
}

void AddLeadingGroupHyphenNumericFileEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 4 || SeasonAbove(ctx, s)) return;
  const model::Leading& leading = ctx.SegmentLeading(s.file->Index);
  if (leading.Blocks.empty() || !LooksLikeLeadingBracketGroupCandidate(leading.Blocks[0].Content)) return;
  const int a = leading.TokenEnd;
  if (a >= s.n - 1) return;
  const int f = s.file->Index;
  for (int j = a + 1; j <= s.n - 1; ++j) {
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || !HasHyphenBeforeToken(*s.file, j)) continue;
    if (!HasVisibleTitleTokenBetween(*s.file, a, j, s.year) || HasTitleBeforeRelease(ctx, *s.file, j)) continue;
    if (HasReleaseBefore(ctx, f, j) || !HasReleaseAfter(ctx, f, j) || HasYearAfter(ctx, f, j)) continue;
    std::string title = JoinTokenTexts(s.file->Tokens, a, j);
    if (title.empty() || !LooksLikeEpisodeTitle(title, s.year)) continue;
    int n = BareNumberValue(s.text(j));
    if (n == 0) continue;
    AddMask(ctx, f, 0, a, rule_id::kEpisodeLeadingGroupBlock);
    AddEpisode(ctx, f, j, rule_id::kEpisodeLeadingGroupTitleHyphenNumber, n, 0);
    return;
  }
}

bool OnlyBlocksOrMaskedFrom(const model::ParseContext& ctx, const FileScope& s, int from) {
  for (int k = from; k < s.n; ++k) {
    if (!InBracketBlock(ctx, *s.file, k) && !IsMasked(ctx, s.file->Index, k)) return false;
  }
  return true;
}

bool IsShortTag(std::string_view content) { return CharLength(content) <= 6 && !ContainsDigit(content); }

// [group][title][NN][tags] and [group][title] NN [tags]: the number after two
// title-like blocks, with only metadata, picture sizes or short tags after it.
void AddBracketGroupTitleNumberEpisode(model::ParseContext& ctx, const FileScope& s) {
  const std::vector<model::Block>& leading = ctx.SegmentLeading(s.file->Index).Blocks;
  size_t titles = 0;
  while (titles < leading.size() && ContainsLetter(leading[titles].Content) &&
         !IsBareNumber(brackets::WithoutEndMark(leading[titles].Content))) {
    ++titles;
  }
  if (titles < 2) return;
  // "[某仙传][2021][156]": a year block between the title and the number.
  size_t number = titles;
  if (number + 1 < leading.size() && IsReasonableYear(Trim(leading[number].Content), s.year)) ++number;
  int end = number < leading.size() ? leading[number].ContentEnd : static_cast<int>(s.file->Stem.size());
  int start = number < leading.size() ? leading[number].ContentStart : leading[number - 1].End;
  for (int j = 0; j < s.n; ++j) {
    const model::Token& token = s.file->Tokens[j];
    if (token.Start < start || token.End > end) continue;
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || IsResolutionLikeEpisodeNumber(s.text(j))) return;
    // Long-running series reach four digits ("[1015]").
    int n = BareNumberValue(s.text(j));
    if (n < 1 || IsReasonableYear(s.text(j), s.year)) return;
    // The block right after the number may hold the episode's own title.
    bool first_after = true;
    for (const model::Block& b : ctx.SegmentBlocks(s.file->Index)) {
      if (b.Start <= token.Start) continue;
      std::string_view content = Trim(b.Content);
      const bool episode_title = first_after && ContainsLetter(content) && !ContainsAsciiDigit(content);
      first_after = false;
      if (!brackets::IsMetadataContent(content, {}) && !Patterns().picture_size.Test(content) && !IsShortTag(content) &&
          !Patterns().version_mark.Test(content) && !episode_title) {
        return;
      }
    }
    if (!OnlyBlocksOrMaskedFrom(ctx, s, j + 1)) return;
    AddEpisode(ctx, s.file->Index, j, rule_id::kEpisodeBracketGroupTitleNumber, n, 0);
    // "[1093][V2]": the version of the episode is no title of its own.
    if (j + 1 < s.n && Patterns().version_mark.Test(s.text(j + 1))) {
      AddMask(ctx, s.file->Index, j + 1, j + 2, rule_id::kEpisodeBracketGroupTitleNumber);
    }
    // "[24（END）]": the mark of the last episode is no title word.
    if (j + 1 < s.n && token.End <= end && s.file->Tokens[j + 1].End <= end && Lower(s.text(j + 1)) == "end") {
      AddMask(ctx, s.file->Index, j + 1, j + 2, rule_id::kEpisodeEndMark);
    }
    // The first block names the group unless the first two are one title in
    // two scripts.
    if (brackets::IsMetadataContent(leading[0].Content, {}) ||
        ContainsCJK(leading[0].Content) == ContainsCJK(leading[1].Content)) {
      AddMask(ctx, s.file->Index, 0, ctx.SegmentLeading(s.file->Index).TokenEnd, rule_id::kEpisodeLeadingGroupBlock);
    }
    return;
  }
}

// A free bare number at token j that may be an episode: 1 to 999, no year,
// no picture height.
int FreeEpisodeNumber(const model::ParseContext& ctx, const FileScope& s, int j) {
  if (j >= s.n || !IsFreeComposeBareNumber(ctx, *s.file, j) || IsReasonableYear(s.text(j), s.year) ||
      IsResolutionLikeEpisodeNumber(s.text(j))) {
    return 0;
  }
  int n = BareNumberValue(s.text(j));
  return n <= 999 ? n : 0;
}

// "[Title].148.[tags]": the first block is the title when a bare number, not
// free text, follows it and only blocks come after the number.
void AddBlockTitleNumberEpisode(model::ParseContext& ctx, const FileScope& s) {
  const model::Leading& leading = ctx.SegmentLeading(s.file->Index);
  if (leading.Blocks.empty() || !leading.Group.empty()) return;
  std::string_view title = Trim(leading.Blocks[0].Content);
  if (!ContainsLetter(title) || brackets::IsMetadataContent(title, {})) return;
  const int j = leading.TokenEnd;
  if (j >= s.n || s.file->Tokens[j].Start < leading.Blocks[0].End || InBracketBlock(ctx, *s.file, j)) return;
  int n = FreeEpisodeNumber(ctx, s, j);
  if (n == 0 || !OnlyBlocksOrMaskedFrom(ctx, s, j + 1)) return;
  AddEpisode(ctx, s.file->Index, j, rule_id::kEpisodeBlockTitleNumber, n, 0);
}

// "[Group] 06 Title (tags)": a zero-led number right after the group opens
// the name and the title follows it.
void AddGroupNumberTitleEpisode(model::ParseContext& ctx, const FileScope& s) {
  const model::Leading& leading = ctx.SegmentLeading(s.file->Index);
  const int j = leading.TokenEnd;
  if (leading.Group.empty() || j + 1 >= s.n || !s.text(j).starts_with('0') || !IsBareNumber(s.text(j))) return;
  if (HasSpacedHyphenBefore(*s.file, j + 1) || IsMasked(ctx, s.file->Index, j + 1) ||
      !LooksLikeTitleToken(s.text(j + 1), s.year) || InBracketBlock(ctx, *s.file, j + 1)) {
    return;
  }
  int n = FreeEpisodeNumber(ctx, s, j);
  if (n == 0) return;
  AddEpisode(ctx, s.file->Index, j, rule_id::kEpisodeGroupNumberTitle, n, 0);
}

void AddBracketReleaseEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 4) return;
  const int f = s.file->Index;
  for (int j = 1; j <= s.n - 2; ++j) {
    if (!IsBareNumber(s.text(j)) || IsClaimedOutsideEpisodes(ctx, f, j) || HasYearAfter(ctx, f, j)) continue;
    if (!HasReleaseBefore(ctx, f, j) || !HasReleaseAfter(ctx, f, j) || !HasBracketSceneContext(ctx, *s.file, j))
      continue;
    int n = BareNumberValue(s.text(j));
    if (n == 0) continue;
    AddEpisode(ctx, f, j, rule_id::kEpisodeBracketReleaseNumber, n, 0);
    return;
  }
}

// The year at token t opens a date block: "[2024.03.16]".
bool OpensDateBlock(const model::ParseContext& ctx, const model::Segment& seg, int t) {
  for (const model::Block& b : ctx.SegmentBlocks(seg.Index)) {
    if (seg.Tokens[t].Start == b.ContentStart && seg.Tokens[t].End < b.ContentEnd) {
      return Patterns().bracket_date.Test(Trim(b.Content));
    }
  }
  return false;
}

// Every year after token t is in a bracket block (or, with dates_only, opens
// a date block).
bool OnlyBracketedYearsAfter(const model::ParseContext& ctx, const model::Segment& seg, int t,
                             bool dates_only = false) {
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment == seg.Index && ev.Kind == EvidenceKind::kYear && ev.TokenStart > t &&
        !(dates_only ? OpensDateBlock(ctx, seg, ev.TokenStart) : InBracketBlock(ctx, seg, ev.TokenStart))) {
      return false;
    }
  }
  return true;
}

// A bare number beside token t, other than a height after it that the
// release rule claimed ("Title_05_1080.BD").
bool HasNumberBeside(const model::ParseContext& ctx, const model::Segment& seg, int t, int year) {
  if (!HasAdjacentNumericToken(seg, t, year)) return false;
  const bool height_after = ctx.SegmentParses[seg.Index].AnyEvidenceAt(
      t + 1, [](const model::Evidence& ev) { return ev.Rule == rule_id::kReleaseResolution; });
  return !height_after || (t >= 1 && IsBareNumber(seg.Tokens[t - 1].Text) &&
                           !IsReasonableYear(Trim(seg.Tokens[t - 1].Text), year) && !HasSpacedHyphenBefore(seg, t));
}

bool HasChecksumAfter(const model::ParseContext& ctx, int s, int t) {
  for (const model::Evidence& ev : ctx.SegmentParses[s].Evidence) {
    if (ev.Rule == rule_id::kReleaseCrc && ev.TokenStart > t) return true;
  }
  return false;
}

void AddBareNumericEpisode(model::ParseContext& ctx, const FileScope& s) {
  if (s.n < 2) return;
  const int f = s.file->Index;
  const bool season_above = SeasonAbove(ctx, s);
  for (int j = 1; j <= s.n - 1; ++j) {
    std::string_view t = s.text(j);
    if (!IsFreeComposeBareNumber(ctx, *s.file, j) || HasEpisodeEvidenceAt(ctx, f, j)) continue;
    // "Title the Movie 3 - Subtitle": the number of a film of the series.
    if (LowerIsOneOf(s.text(j - 1), {"movie", "film"})) continue;
    const std::string_view digits = BareNumberDigits(t);
    int n = BareNumberValue(t);
    const bool hyphen = HasSpacedHyphenBefore(*s.file, j);
    // "Title - 14.5 - Recap": the half episode after episode 14 is filed
    // with it.
    const bool half = hyphen && j + 1 < s.n && GapBefore(*s.file, j + 1) == "." && s.text(j + 1) == "5" &&
                      (j + 2 == s.n || HasSpacedHyphenBefore(*s.file, j + 2) || InBracketBlock(ctx, *s.file, j + 2));
    // "Title 63 [CRC]": a checksum after a number of two digits or more marks
    // a fan-sub episode ("Title 2 [CRC]" is a sequel), unless the name opens
    // with its number ("05 - Title - Article 12 [CRC]").
    const bool checksum = digits.size() >= 2 && HasChecksumAfter(ctx, f, j) && !IsBareNumber(s.text(0));
    bool structured = (digits.size() > 1 && digits[0] == '0') || season_above || hyphen || checksum;
    // Tags in brackets (or END) after the number say as much as a release word.
    bool release_after = HasReleaseAfter(ctx, f, j) || HasOnlyBlocksOrEndAfter(ctx, *s.file, j);
    // "Title - 01", "Title 01 - Episode title" and a number with a version
    // mark ("04v2") need nothing after them.
    // With a leading group, "_09" closing the name is the episode
    // ("[Group]Title_09").
    const bool group = !ctx.SegmentLeading(f).Group.empty();
    // "Title - 101 (01) - Episode title": the bracketed number beside it
    // keeps the hyphen before the episode title in reach.
    const bool bracket_number_after = hyphen && j + 2 < s.n && InBracketBlock(ctx, *s.file, j + 1) &&
                                      IsBareNumber(s.text(j + 1)) && HasSpacedHyphenBefore(*s.file, j + 2);
    bool hyphen_layout =
        half || bracket_number_after || (hyphen && j == s.n - 1) || HasSpacedHyphenBefore(*s.file, j + 1) ||
        (structured && j == s.n - 1 && Lower(t).find('v') != std::string_view::npos) ||
        (structured && group && j == s.n - 1 && GapBefore(*s.file, j).find('_') != std::string_view::npos);
    // With a leading group the scene number may run to 999 ("One Piece 679").
    int scene_max = group ? 999 : 99;
    bool scene = n >= 1 && n <= scene_max && !IsResolutionLikeEpisodeNumber(t) &&
                 HasBracketSceneContext(ctx, *s.file, j) && release_after;
    if (!structured && !scene) continue;
    // "Show 2 - 03": the number before the hyphen belongs to the title.
    if (j + 1 < s.n && HasSpacedHyphenBefore(*s.file, j + 1) && IsBareNumber(s.text(j + 1))) continue;
    // Before " - NN" only a release fact outside the title's own tags ends it.
    const bool release_before = hyphen ? HasTitleEndingReleaseBefore(ctx, *s.file, j) : HasReleaseBefore(ctx, f, j);
    // After " - NN" a number in brackets is the absolute one ("- 39 (137)")
    // and a year in brackets the season's ("- 09 (2021)").
    if (!half && HasNumberBeside(ctx, *s.file, j, s.year) && !(hyphen && InBracketBlock(ctx, *s.file, j + 1))) {
      continue;
    }
    // "[812][2024.03.16]": a date block after the number is the air date.
    if (HasYearAfter(ctx, f, j) && !(hyphen && digits.size() >= 2 && OnlyBracketedYearsAfter(ctx, *s.file, j)) &&
        !OnlyBracketedYearsAfter(ctx, *s.file, j, true)) {
      continue;
    }
    if (!HasTitleBefore(*s.file, j) || release_before) continue;
    if (!release_after && !hyphen_layout && !season_above) continue;
    if (HasTitleBeforeRelease(ctx, *s.file, j) || n == 0) continue;
    if (season_above) n = EpisodeOfSeasonCode(ctx, s, digits, n);
    // "Title - 101 (01)": a code of three digits with its episode repeated
    // in brackets after it names the season and the episode.
    if (hyphen && digits.size() == 3 && IsSeasonCodeWithRepeatedEpisode(ctx, *s.file, j)) {
      AddEvidence(ctx, MakeEvidence(EvidenceKind::kSeason, std::to_string(n / 100), n / 100, f, j, j + 1,
                                    rule_id::kEpisodeBareNumber));
      n %= 100;
    }
    AddEpisode(ctx, f, j, rule_id::kEpisodeBareNumber, n, 0);
    if (half) AddMask(ctx, f, j + 1, j + 2, rule_id::kEpisodeBareNumber);
    if (hyphen && j + 1 < s.n && IsBareNumber(s.text(j + 1)) && InBracketBlock(ctx, *s.file, j + 1)) {
      MaskAbsoluteNumber(ctx, s, j + 1);
    }
    return;
  }
}

// "[Group] Title 214", "[Group]Title_05_1080.BD": after a bracketed group, a
// bare number closing the title is the episode, up to four digits. A picture
// height may follow it.
void AddGroupTitleTrailingNumberEpisode(model::ParseContext& ctx, const FileScope& s) {
  const int f = s.file->Index;
  const model::Leading& leading = ctx.SegmentLeading(f);
  if (leading.Group.empty() || leading.Blocks.empty() || HasAnyEpisodeEvidenceAtSegment(ctx, f)) return;
  for (int j = leading.TokenEnd + 1; j < s.n && !InBracketBlock(ctx, *s.file, j); ++j) {
    if (!IsFreeComposeBareNumber(ctx, *s.file, j)) continue;
    const int n = BareNumberValue(s.text(j));
    if (n == 0 || IsReasonableYear(BareNumberDigits(s.text(j)), s.year)) return;
    const bool height = j + 1 < s.n && IsResolutionLikeEpisodeNumber(s.text(j + 1));
    for (int k = j + (height ? 2 : 1); k < s.n; ++k) {
      if (!InBracketBlock(ctx, *s.file, k) && !IsMasked(ctx, f, k)) return;
    }
    AddEpisode(ctx, f, j, rule_id::kEpisodeGroupTitleNumber, n, 0);
    if (height) AddMask(ctx, f, j + 1, j + 2, rule_id::kEpisodeGroupTitleNumber);
    return;
  }
}

// "05 - Title - Episode title": a zero-led number opening the name before a
// spaced hyphen and a title word is the episode; so is one before a dot and
// a blank in a name without a year ("003. Title - Episode title", and the
// range "003-004. Title"), and one of two digits joined to the title by a
// hyphen in a name without a year ("03-Title").
void AddLeadingNumberHyphenTitleEpisode(model::ParseContext& ctx, const FileScope& s) {
  const int f = s.file->Index;
  if (s.n < 3 || HasAnyEpisodeEvidenceAtSegment(ctx, f) || !s.text(0).starts_with('0') ||
      !LooksLikeTitleToken(s.text(1), s.year)) {
    return;
  }
  const std::string_view gap = GapBefore(*s.file, 1);
  const bool no_year = !HasYearAfter(ctx, f, 0);
  std::array<std::string_view, 2> range;
  if (gap == ". " && no_year && MayBeEpisodeRange(s.text(0)) && Patterns().episode_range.Find(s.text(0), range) &&
      Atoi(range[0]) >= 1 && Atoi(range[0]) < Atoi(range[1])) {
    AddEpisode(ctx, f, 0, rule_id::kEpisodeLeadingNumberTitle, Atoi(range[0]), Atoi(range[1]));
    return;
  }
  if (!HasSpacedHyphenBefore(*s.file, 1) && !(gap == ". " && no_year) &&
      !(gap == "-" && no_year && IsAsciiNumber(s.text(0), 2, 2))) {
    return;
  }
  const int n = FreeEpisodeNumber(ctx, s, 0);
  if (n == 0) return;
  AddEpisode(ctx, f, 0, rule_id::kEpisodeLeadingNumberTitle, n, 0);
}

// "Title-656 Episode title": a number of three digits joined to the title
// by a bare hyphen, before the episode's title, in a name without a year or
// a release fact before it. A number that closes the name ("Title-451")
// stays the title's.
void AddDashedNumberTitleEpisode(model::ParseContext& ctx, const FileScope& s) {
  const int f = s.file->Index;
  for (int j = 1; j + 1 < s.n; ++j) {
    if (!IsAsciiNumber(s.text(j), 3, 3) || GapBefore(*s.file, j) != "-" || GapBefore(*s.file, j + 1) != " " ||
        !ContainsLetter(s.file->Tokens[j - 1].Text) || IsMasked(ctx, f, j - 1) ||
        !LooksLikeTitleToken(s.text(j + 1), s.year)) {
      continue;
    }
    if (HasAnyEpisodeEvidenceAtSegment(ctx, f) || HasYearAfter(ctx, f, -1) || HasReleaseBefore(ctx, f, j)) return;
    const int n = FreeEpisodeNumber(ctx, s, j);
    if (n > 0) AddEpisode(ctx, f, j, rule_id::kEpisodeBareNumber, n, 0);
    return;
  }
}

struct AncestorPack {
  RangePack pack;
  bool found = false;
};

AncestorPack NearestAncestorTitleRangePack(const model::ParseContext& ctx, int index, std::string_view title) {
  for (int i = std::min(index - 1, static_cast<int>(ctx.Segments.size()) - 1); i >= 0; --i) {
    const model::Segment& seg = ctx.Segments[i];
    if (seg.IsFile || seg.Tokens.empty()) continue;
    RangePack pack = ParseParentTitleRangePack(seg, ctx.CurrentYear);
    if (!pack.Ok) continue;
    if (title.empty() || SameSeriesWithoutVersionNoise(title, pack.Title)) return AncestorPack{pack, true};
  }
  return {};
}

void AddParentSeason(model::ParseContext& ctx, const model::Segment& parent, int season, const rule_id::RuleRow& rule,
                     std::string_view message) {
  AddEvidence(ctx, MakeEvidence(EvidenceKind::kSeason, std::to_string(season), season, parent.Index, 0,
                                static_cast<int>(parent.Tokens.size()), rule));
  ctx.AddComposeReason(rule, message);
}

// A season written onto the parent's Chinese title ("某剧2/EP05").
void AddAttachedArabicParentSeason(model::ParseContext& ctx, const FileScope& s) {
  if (SeasonAbove(ctx, s) || FileHasPositiveSeason(ctx, s) || !HasAnyEpisodeEvidenceAtSegment(ctx, s.file->Index)) {
    return;
  }
  if (s.parent == nullptr) return;
  ParentSeason attached = AttachedArabicParentSeason(CleanedComposeParentTitle(ctx, *s.parent), s.year);
  if (!attached.Ok) return;
  if (attached.Season == 1) {
    AncestorPack found = NearestAncestorTitleRangePack(ctx, s.file->Index, attached.Title);
    if (!found.found || found.pack.First > 1 || found.pack.Last < 1 ||
        !SameSeriesWithoutVersionNoise(attached.Title, found.pack.Title)) {
      return;
    }
  }
  AddParentSeason(ctx, *s.parent, attached.Season, rule_id::kEpisodeParentAttachedArabicSeason,
                  "已识别为剧集且父级中文系列标题带尾数，补全对应 season");
}

// Season 1 for a sure episode inside a collection folder.
void AddCollectionParentDefaultSeason(model::ParseContext& ctx, const FileScope& s) {
  if (SeasonAbove(ctx, s) || FileHasPositiveSeason(ctx, s) || !HasStrongEpisodeEvidenceAtSegment(ctx, s.file->Index)) {
    return;
  }
  if (s.parent == nullptr || !LooksLikeCollectionParentTitle(CleanedComposeParentTitle(ctx, *s.parent))) return;
  AddParentSeason(ctx, *s.parent, 1, rule_id::kEpisodeCollectionParentDefaultSeason,
                  "强剧集文件位于合集父目录下且缺失季信息，默认补 season=1");
}

// A step that may add evidence for the path's file.
using FileStep = void (*)(model::ParseContext&, const FileScope&);

// Runs the steps in order on the path's file, when it has one.
void RunOnFile(model::ParseContext& ctx, std::span<const FileStep> steps) {
  FileScope s;
  if (!MakeFileScope(ctx, &s)) return;
  for (FileStep step : steps) step(ctx, s);
}

constexpr FileStep kContextSteps[] = {
    &AddSeasonContextBareNumericFileEpisode,
    &AddInlineSeasonNumericFileEpisode,
    &AddParentCleanTitleBareNumericFileEpisode,
};

constexpr FileStep kBracketSteps[] = {
    &AddBracketTitleEpisodeDate,        &AddBracketedTitleNumericMetadataEpisode,
    &AddBracketEpisodeWithAbsolute,     &AddLeadingGroupHyphenNumericFileEpisode,
    &AddBracketGroupTitleNumberEpisode, &AddBlockTitleNumberEpisode,
    &AddGroupNumberTitleEpisode,        &AddBracketReleaseEpisode,
};

constexpr FileStep kFallbackSteps[] = {
    &AddBareNumericEpisode,       &AddGroupTitleTrailingNumberEpisode, &AddLeadingNumberHyphenTitleEpisode,
    &AddDashedNumberTitleEpisode, &AddAttachedArabicParentSeason,      &AddCollectionParentDefaultSeason,
};

}  // namespace episode_compose_context_cc
}  // namespace

void ApplyEpisodeContextCompose(model::ParseContext& ctx) {
  episode_compose_context_cc::MaskCollectionMetaSegments(ctx);
  episode_compose_context_cc::RunOnFile(ctx, episode_compose_context_cc::kContextSteps);
}

void ApplyEpisodeBracketCompose(model::ParseContext& ctx) {
  episode_compose_context_cc::RunOnFile(ctx, episode_compose_context_cc::kBracketSteps);
}

void ApplyEpisodeFallbackCompose(model::ParseContext& ctx) {
  episode_compose_context_cc::RunOnFile(ctx, episode_compose_context_cc::kFallbackSteps);
}

}  // namespace medianame::rules
