#include "medianame/candidate/build.h"

#include <algorithm>
#include <utility>

#include "medianame/candidate/collection_owner.h"
#include "medianame/candidate/compose_refine.h"
#include "medianame/candidate/file_aliases.h"
#include "medianame/candidate/parent_title.h"
#include "medianame/candidate/patterns.h"
#include "medianame/candidate/segment_title.h"
#include "medianame/candidate/title_runs.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::candidate {
namespace {
namespace build_cc {

using model::EvidenceKind;
using model::TitleCandidate;

void RecordEmbeddedTailYearReason(model::ParseContext& ctx) {
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Rule == rule_id::kReleaseEmbeddedTailYear) {
      ctx.AddComposeReason(rule_id::kCandidateWeakAttachedYearTrimmed, "文件标题尾部连写年份被修剪为纯标题");
      return;
    }
  }
}

struct Placement {
  std::string Source;
  int Base = 0;
};

Placement PlacementOf(int index, int file_index) {
  if (index == file_index) return {"file", 80};
  if (index == file_index - 1) return {"parent", 70};
  return {"ancestor", 45};
}

bool UnusableSegmentTitle(std::string_view title, const model::Segment& seg) {
  return title.empty() || (!seg.IsFile && IsGenericParentTitle(title));
}

// The primary candidate and aliases from the segment's stored title runs;
// false when it has none to offer.
bool AppendLocalRunCandidates(model::ParseContext& ctx, const std::string& title, const Placement& at,
                              const model::Segment& seg) {
  const std::vector<model::TitleRun>& runs = StoredTitleRuns(ctx, seg);
  if (runs.empty() || UnusableSegmentTitle(title, seg)) return false;
  ctx.Candidates.push_back({title, at.Source, "primary", at.Base, seg.Index, rule_id::kCandidateLocalCleanedTokens});
  if (!IsQualifierTitleRunSequence(runs)) {
    for (const model::TitleRun& run : runs) {
      std::string_view v = Trim(run.Value);
      if (v.empty() || v == title) continue;
      ctx.Candidates.push_back(
          {std::string(v), at.Source, "secondary", at.Base - 2, seg.Index, rule_id::kCandidateLocalTitleRun});
    }
  }
  std::string joined = ComposedStoredRunTitle(ctx, seg);
  if (!joined.empty() && joined != title) {
    ctx.Candidates.push_back(
        {joined, at.Source, "secondary", at.Base - 1, seg.Index, rule_id::kCandidateComposeTitleRuns});
  }
  return true;
}

// A file laid out as Latin title, year, CJK title.
void AppendBilingualYearCandidates(model::ParseContext& ctx, const model::Segment& seg) {
  int y = -1;
  for (const model::Evidence& ev : ctx.SegmentParses[seg.Index].Evidence) {
    if (ev.Kind == EvidenceKind::kYear && (y < 0 || ev.TokenStart < y)) y = ev.TokenStart;
  }
  const int n = static_cast<int>(seg.Tokens.size());
  if (y <= 0 || y + 1 >= n) return;
  std::string latin(Trim(CleanTokenRange(ctx, 0, y, seg)));
  if (!HasLatinLetters(latin) || ContainsCJKChar(latin)) return;
  // The CJK title is made of the text of the tokens after the year.
  bool cjk_after = false;
  for (int i = y + 1; i < n && !cjk_after; ++i) cjk_after = ContainsCJKChar(seg.Tokens[i].Text);
  if (!cjk_after) return;
  std::vector<model::TitleRun> runs = CollectDetailedTitleRuns(ctx, y + 1, n, seg);
  if (runs.empty() || runs[0].StartToken != y + 1 || runs[0].Kind != "title") return;
  const std::string& cjk = runs[0].Value;
  if (!ContainsCJKChar(cjk) || IsWeakPackagingTitle(cjk)) return;
  ctx.Candidates.push_back({cjk, "file", "secondary", 78, seg.Index, rule_id::kCandidateComposeBilingualYearTitle});
  ctx.Candidates.push_back(
      {cjk + " " + latin, "file", "secondary", 77, seg.Index, rule_id::kCandidateComposeBilingualYearTitle});
}

// A ranking collection folder ends in a Chinese collection word, so an ASCII
// name is none.
bool IsRankingCollection(std::string_view stem) { return !IsAscii(stem) && Patterns().ranking_collection.Test(stem); }

// Returns the primary titles it worked out.
KnownSegmentTitles BuildLocalCandidates(model::ParseContext& ctx, int file_index) {
  KnownSegmentTitles known(ctx.SegmentParses.size());
  for (int i = static_cast<int>(ctx.Segments.size()) - 1; i >= 0; --i) {
    const model::Segment& seg = ctx.Segments[i];
    if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) continue;
    if (SkipSegment(ctx, i)) continue;
    if (!seg.IsFile && IsRankingCollection(seg.Stem)) continue;
    std::string title = PrimarySegmentTitle(ctx, file_index, seg);
    known[seg.Index] = title;
    Placement at = PlacementOf(seg.Index, file_index);
    if (!AppendLocalRunCandidates(ctx, title, at, seg)) {
      if (UnusableSegmentTitle(title, seg)) continue;
      ctx.Candidates.push_back(
          {title, at.Source, "primary", at.Base, seg.Index, rule_id::kCandidateLocalCleanedTokens});
    }
    if (!seg.IsFile && HasLeadingYearTitle(ctx, seg)) {
      ctx.Candidates.push_back({std::string(Trim(seg.Stem)), at.Source, "secondary", at.Base - 2, seg.Index,
                                rule_id::kCandidateLocalLeadingYearAlias});
    }
    if (seg.Index == file_index) AppendBilingualYearCandidates(ctx, seg);
  }
  return known;
}

// Every primary candidate of the file takes the composed title (or goes when
// it is empty); without one the composed title is appended.
void ReplacePrimaryFileCandidate(std::vector<TitleCandidate>& candidates, int file_index, const std::string& title) {
  bool replaced = false;
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    TitleCandidate& c = candidates[i];
    if (c.Segment == file_index && c.Role == "primary") {
      replaced = true;
      if (title.empty()) continue;
      c.Value = title;
      c.Source = "file";
      c.Score = 80;
      c.Rule = rule_id::kCandidateComposeRefinedFileTitle;
    }
    if (kept != i) candidates[kept] = std::move(c);
    ++kept;
  }
  candidates.resize(kept);
  if (!replaced && !title.empty()) {
    candidates.push_back({title, "file", "primary", 80, file_index, rule_id::kCandidateComposeRefinedFileTitle});
  }
}

void ApplyComposeCandidateRefinements(model::ParseContext& ctx, int file_index, const KnownSegmentTitles& known) {
  if (file_index < 0 || file_index >= static_cast<int>(ctx.Segments.size())) return;
  const model::Segment& seg = ctx.Segments[file_index];
  std::string title = ComposeFileTitle(ctx, CurrentPrimaryCandidateTitle(ctx, file_index), seg, &known);
  ReplacePrimaryFileCandidate(ctx.Candidates, file_index, title);
  AppendLeadingYearNumericFileAlias(ctx, seg);
  AppendComposeEpisodeFileAliases(ctx, seg);
}

// Drops later candidates of the same source whose value differs only in case.
void Dedupe(std::vector<TitleCandidate>& candidates) {
  if (candidates.size() < 2) return;
  // A parse has a handful of candidates; a list looks them up faster than a
  // set builds.
  std::vector<std::pair<std::string, std::string>> seen;
  seen.reserve(candidates.size());
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::pair<std::string, std::string> key(Lower(candidates[i].Value), candidates[i].Source);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    if (kept != i) candidates[kept] = std::move(candidates[i]);
    ++kept;
  }
  candidates.resize(kept);
}

// "星之旅人 ／ 星の旅人": the token after a slash set off by blanks between two
// title words of the file name opens a second title; -1 when there is none.
int SpacedSlashTitleToken(const model::ParseContext& ctx, const model::Segment& seg) {
  for (int j = 1; j < static_cast<int>(seg.Tokens.size()); ++j) {
    const int from = seg.Tokens[j - 1].End;
    const int to = seg.Tokens[j].Start;
    if (to - from < 3) continue;
    const std::string_view gap = std::string_view(seg.Stem).substr(from, to - from);
    const std::string_view slash = Trim(gap);
    if (slash == "／" && slash.size() < gap.size() && !rules::IsMasked(ctx, seg.Index, j - 1) &&
        !rules::IsMasked(ctx, seg.Index, j)) {
      return j;
    }
  }
  return -1;
}

// Parts a primary file title at a spaced slash between two titles of one
// script: the words before it stay the primary title, those after it become
// a secondary one.
void SplitSpacedSlashTitles(model::ParseContext& ctx, int file_index) {
  if (file_index < 0 || file_index >= static_cast<int>(ctx.Segments.size())) return;
  const model::Segment& seg = ctx.Segments[file_index];
  // A file name rarely holds a slash (an ASCII one always parts the path);
  // most skip the walk.
  if (seg.Stem.find("／") == std::string::npos) return;
  const int j = SpacedSlashTitleToken(ctx, seg);
  if (j < 0) return;
  const std::string joint = std::string(Trim(seg.Tokens[j - 1].Text)) + " " + std::string(Trim(seg.Tokens[j].Text));
  const size_t count = ctx.Candidates.size();
  for (size_t i = 0; i < count; ++i) {
    TitleCandidate& c = ctx.Candidates[i];
    const size_t at = c.Segment == file_index && c.Role == "primary" ? c.Value.find(joint) : std::string::npos;
    if (at == std::string::npos) continue;
    const size_t cut = at + Trim(seg.Tokens[j - 1].Text).size();
    TitleCandidate second{std::string(Trim(std::string_view(c.Value).substr(cut))),
                          c.Source,
                          "secondary",
                          c.Score - 2,
                          c.Segment,
                          rule_id::kCandidateSlashAlternativeTitle};
    // Titles in two scripts ("某番 ／ Romaji") are parted by script later;
    // two CJK titles are parted here, one ending in Latin letters too
    // ("星之旅人X ／ ほしのたびびと").
    const std::string_view first = std::string_view(c.Value).substr(0, cut);
    if (ContainsLatinLetter(first) != ContainsLatinLetter(second.Value) &&
        !(ContainsCJKChar(first) && ContainsCJKChar(second.Value))) {
      return;
    }
    c.Value.resize(cut);
    ctx.Candidates.push_back(std::move(second));
    return;
  }
}

}  // namespace build_cc
}  // namespace

int FileSegmentIndex(const model::ParseContext& ctx) {
  for (int i = static_cast<int>(ctx.Segments.size()) - 1; i >= 0; --i) {
    if (ctx.Segments[i].IsFile) return ctx.Segments[i].Index;
  }
  return static_cast<int>(ctx.Segments.size()) - 1;
}

void Build(model::ParseContext& ctx) {
  ctx.Candidates.clear();
  // A segment gives a title and an alias or so; room for them saves the
  // list's regrowth.
  ctx.Candidates.reserve(2 * ctx.Segments.size());
  build_cc::RecordEmbeddedTailYearReason(ctx);
  SyncSegmentTitleRuns(ctx);
  const int file_index = FileSegmentIndex(ctx);
  const KnownSegmentTitles known = build_cc::BuildLocalCandidates(ctx, file_index);
  build_cc::ApplyComposeCandidateRefinements(ctx, file_index, known);
  RefineCollectionOwnerPrefixedCandidates(ctx);
  build_cc::SplitSpacedSlashTitles(ctx, file_index);
  if (ctx.Candidates.empty()) {
    std::string parent = BestParentTitle(ctx, file_index, &known);
    if (!parent.empty() && !IsGenericParentTitle(parent)) {
      ctx.Candidates.push_back({parent, "parent", "primary", 55, file_index - 1, rule_id::kCandidateParentFallback});
    }
  }
  build_cc::Dedupe(ctx.Candidates);
  if (ctx.Traced) ctx.SyncSegmentCandidates();
}

}  // namespace medianame::candidate
