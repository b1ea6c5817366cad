/*
 * Composes the final title of a file segment from its cleaned title, its evidence and the title of
 * its parent. The steps run in a fixed order, each on the result of the one before: structured or
 * leading-year title, alignment with the parent, trimming of a glued year, discarding of weak
 * titles, and last a fallback for a title that ended up empty. That fallback judges the primary
 * candidate still stored in ctx.Candidates, so composing must happen before that candidate is
 * replaced.
 */
#include "medianame/candidate/compose_refine.h"

#include <algorithm>
#include <array>

#include "medianame/candidate/parent_title.h"
#include "medianame/candidate/patterns.h"
#include "medianame/candidate/title_runs.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/candidate/weak_title.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"

namespace medianame::candidate {
namespace {
namespace compose_refine_cc {

using model::EvidenceKind;

// The empty list is allocated once and kept, so the reference returned for a segment without a
// parse stays valid after the call.
const std::vector<model::Evidence>& EvidenceOf(const model::ParseContext& ctx, const model::Segment& seg) {
  static const std::vector<model::Evidence>* empty = new std::vector<model::Evidence>;
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return *empty;
  return ctx.SegmentParses[seg.Index].Evidence;
}

bool HasEvidenceRule(const model::ParseContext& ctx, const model::Segment& seg, std::string_view rule,
                     EvidenceKind kind, bool any_kind) {
  for (const model::Evidence& ev : EvidenceOf(ctx, seg)) {
    if (ev.Rule == rule && (any_kind || ev.Kind == kind)) return true;
  }
  return false;
}

// One composition of a file title: the file segment, its parent title and
// the facts every step asks for, read once.
// A word of ASCII letters and digits: a number, a long one, or a code that
// mixes letters with two or more digits, a digit before a letter.
struct CodeShape {
  // False for an empty word or one with any other character; the remaining flags are then false
  // too.
  bool alphanumeric = false;
  bool number = false;
  bool code = false;
  bool long_mixed = false;
};

// "170424" is a code by its six digits, "b00bs" because its two digits come before a letter.
// "AHFMZXGHEWD660" has no letter after a digit, so it is no code, but its 14 characters make it
// long_mixed. "123" is a number and nothing more.
CodeShape ShapeOf(std::string_view word) {
  int digits = 0;
  int letters = 0;
  bool digit_then_letter = false;
  for (char c : word) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (IsAsciiLetter(c)) {
      digit_then_letter = digit_then_letter || digits > 0;
      ++letters;
    } else {
      return {};
    }
  }
  if (word.empty()) return {};
  const bool number = letters == 0;
  const bool mixed = letters > 0 && digits >= 2;
  return {true, number, (number && digits >= 5) || (mixed && digit_then_letter), mixed && word.size() >= 10};
}

// Meant for a single Compose call: it keeps references to the context and the segment, and the
// parent title and year_or_release_ are settled in the constructor, so evidence added afterwards
// would not change them.
class FileTitleComposer {
 public:
  FileTitleComposer(model::ParseContext& ctx, const model::Segment& seg, const KnownSegmentTitles* known)
      : ctx_(ctx), seg_(seg), parent_(ParentTitleOf(ctx, seg.Index, known)) {
    for (const model::Evidence& ev : EvidenceOf(ctx, seg)) {
      year_or_release_ = year_or_release_ || ev.Kind == EvidenceKind::kYear || ev.Kind == EvidenceKind::kRelease;
    }
  }

  std::string Compose(std::string_view title) {
    std::string t(Trim(title));
    // Without a usable parent the fallback at the end could not take the parent's title, so the
    // first token is kept as the title here.
    if (t.empty() && HasLeadingYearTitle(ctx_, seg_) && !parent_.Usable && !seg_.Tokens.empty()) {
      t = std::string(Trim(seg_.Tokens[0].Text));
      ctx_.AddComposeReason(rule_id::kCandidateLeadingYearFileFallback, "文件前导年份后仅剩包装尾巴，回退保留年份标题");
    }
    // Empty when the evidence points to the parent but the parent has no title; t then stays as it
    // is.
    std::string structured = StructuredTitle(t);
    if (!structured.empty()) {
      Replace(t, structured, rule_id::kCandidateParentPreferred, "文件标题经组合规则修正为父级或结构化标题");
    }
    std::string indexed = NormalizeIndexedMovieTitleAgainstParent(parent_, t);
    if (!indexed.empty()) Replace(t, indexed, rule_id::kCandidateParentPreferred, "文件编号条目与父级电影标题对齐");
    Replace(t, NormalizeAttachedReleaseTailAgainstParent(parent_, t), rule_id::kCandidateAttachedReleaseTailTrimmed,
            "文件标题尾部附着发布信息按父级标题修剪");
    Replace(t, NormalizeParentDisplayTitle(parent_, t), rule_id::kCandidateParentDisplayTitle,
            "文件标题与父级仅大小写差异时采用父级展示标题");
    Replace(t, WeakAttachedYearTitle(t), rule_id::kCandidateWeakAttachedYearTrimmed,
            "文件弱标题尾部连写年份被修剪为纯标题");
    // Clearing t does not yet choose the parent: the block below decides that with its own tests.
    if (ShouldDiscardWeakFileTitle(t)) t.clear();
    // Here the parent is unusable, so a number cleared by this line can only be refilled from the
    // first token, and only if the prefixed-file evidence exists.
    if (IsSmallNumericTitle(t) && !parent_.Usable && !NumberBeforeEpisodeOrYear(t)) t.clear();
    if (t.empty()) {
      if (ShouldPreferParentTitle()) {
        t = parent_.Title;
        if (!t.empty()) ctx_.AddComposeReason(rule_id::kCandidateParentPreferred, "文件弱标题按父级标题回退");
      } else if (HasEvidenceRule(ctx_, seg_, rule_id::kEpisodeParentTitlePrefixedFile, EvidenceKind::kEpisode, false)) {
        t = CleanTokenRange(ctx_, 0, 1, seg_);
      }
    }
    // May be empty, which tells the caller to drop the file's primary candidates instead of
    // rewriting them.
    return std::string(Trim(t));
  }

 private:
  // An unchanged title adds no reason, so steps that do not apply can simply return their input.
  void Replace(std::string& t, std::string next, std::string_view rule, std::string_view message) {
    if (next == t) return;
    t = std::move(next);
    ctx_.AddComposeReason(rule, message);
  }

  // Evidence that the number belongs to an episode under the parent's title outranks a leading
  // year. With neither, the input comes back and Replace does nothing.
  std::string StructuredTitle(const std::string& title) const {
    for (std::string_view rule :
         {rule_id::kEpisodeParentTitleEmbeddedNumber, rule_id::kEpisodeParentTitleAttachedNumberTitle}) {
      if (HasEvidenceRule(ctx_, seg_, rule, EvidenceKind::kEpisode, true)) return parent_.Title;
    }
    std::string leading = LeadingYearRunTitle();
    return leading.empty() ? title : leading;
  }

  // The title run after a leading year ("2019.某片.1080p"), preferring one that
  // matches the parent title.
  std::string LeadingYearRunTitle() const {
    if (!HasLeadingYearTitle(ctx_, seg_)) return "";
    std::vector<std::string> runs = CollectTitleRuns(ctx_, 1, static_cast<int>(seg_.Tokens.size()), seg_);
    if (runs.empty()) return "";
    if (parent_.Key.empty()) return runs.front();
    for (const std::string& run : runs) {
      std::string key = NormalizeTitleKey(run);
      // Containment counts in both directions, so a run may be shorter or longer than the parent
      // title. An empty key is ruled out first, since it would be found in any string.
      if (!key.empty() && (key.find(parent_.Key) != std::string::npos || parent_.Key.find(key) != std::string::npos)) {
        return run;
      }
    }
    return runs.front();
  }

  // Applies only when the whole file name is one token, that token is the title, and no year or
  // release was found in it. The part before the year must still have letters and not be mere
  // packaging; otherwise t is returned as it came.
  std::string WeakAttachedYearTitle(const std::string& t) const {
    if (t.empty() || seg_.Tokens.size() != 1 || !parent_.Usable || year_or_release_) return t;
    std::array<std::string_view, 1> g;
    if (t != Trim(seg_.Tokens[0].Text) || !Patterns().attached_year_tail.Find(t, g)) return t;
    std::string s(Trim(g[0]));
    if (!s.empty() && !IsWeakPackagingTitle(s) && (ContainsCJKChar(s) || HasLatinLetters(s))) return s;
    return t;
  }

  // "42 S01E01", "[Group] 86 - 01", "9.2017": a number that opens the title
  // zone right before the episode, or one without a leading zero right before
  // the year, is the title, since those have their own number.
  bool NumberBeforeEpisodeOrYear(std::string_view title) const {
    const int n = static_cast<int>(seg_.Tokens.size());
    int k = 0;
    while (k < n && rules::IsMasked(ctx_, seg_.Index, k)) ++k;
    // k is now the first unmasked token. With "42" at token 0, the evidence has to start exactly
    // at token 1; a title like "007" passes before an episode but not before a year.
    if (k + 1 >= n || Trim(seg_.Tokens[k].Text) != title) return false;
    const bool year_title = !title.starts_with('0');
    for (const model::Evidence& ev : EvidenceOf(ctx_, seg_)) {
      if ((ev.Kind == EvidenceKind::kEpisode || (year_title && ev.Kind == EvidenceKind::kYear)) &&
          ev.TokenStart == k + 1) {
        return true;
      }
    }
    return false;
  }

  bool LeadingYearThenPackaging() const {
    return HasLeadingYearTitle(ctx_, seg_) &&
           IsWeakPackagingTitle(CleanTokenRange(ctx_, 1, static_cast<int>(seg_.Tokens.size()), seg_));
  }

  // The weak forms both discarding and preferring the parent look for.
  bool LooksWeakBesideParent(std::string_view title) const {
    // A year or release found in the file name itself exempts the title from all these tests.
    if (year_or_release_) return false;
    return IsResolutionPackagingFileTitle(seg_, title) || IsShortLatinAbbreviationTitle(title) ||
           IsSingleLetterPrefixedParentReleaseTitle(parent_.Key, title) ||
           (ParentContainsShortFileStem(parent_.Key, seg_) && FileHasWeakPackagingTail(seg_));
  }

  bool NumberedReleaseUnderYearFolder(std::string_view number) const {
    return IsSmallNumericTitle(number) && ParentHasYear(ctx_, seg_.Index) && LooksLikeReleaseOnlyNumericFile(seg_);
  }

  // "Some.Film.2018.DVDRip-GRP/AHFMZXGHEWD660", "123", "b00bs",
  // "Backup_72023S02-12", "170424_26": a file named only by words, numbers and
  // codes, with no finding of its own, inside a folder that names the release.
  bool CodeNamedFileInReleaseFolder(std::string_view title) const {
    // Segment 0 has no folder above it, and the lookup of Index - 1 below relies on this check.
    if (seg_.Tokens.empty() || year_or_release_ || seg_.Index == 0 || Trim(title).empty() ||
        !EvidenceOf(ctx_, seg_).empty()) {
      return false;
    }
    bool code = false;
    for (const model::Token& token : seg_.Tokens) {
      const CodeShape shape = ShapeOf(Trim(token.Text));
      if (!shape.alphanumeric) return false;
      code = code || shape.code;
    }
    const CodeShape lone = ShapeOf(title);
    // Without a code among the tokens, only a one-token name equal to the title qualifies: "123"
    // as a plain number of any length, "AHFMZXGHEWD660" as a long mix. Two short numbers side by
    // side do not.
    if (!code && !(seg_.Tokens.size() == 1 && Trim(seg_.Tokens[0].Text) == title && (lone.number || lone.long_mixed))) {
      return false;
    }
    for (const model::Evidence& ev : ctx_.SegmentParses[seg_.Index - 1].Evidence) {
      if (ev.Kind == EvidenceKind::kYear || ev.Kind == EvidenceKind::kRelease) return true;
    }
    return false;
  }

  // Needs a usable parent, so a weak title is kept when there is nothing better to fall back on.
  bool ShouldDiscardWeakFileTitle(const std::string& title) const {
    // A file title that repeats its parent's ("2091/Season 1/2091.S01E02")
    // is no weak one.
    if (Trim(title).empty() || !parent_.Usable || NormalizeTitleKey(title) == parent_.Key) return false;
    return LeadingYearThenPackaging() || IsWeakPackagingTitle(title) || LooksWeakBesideParent(title) ||
           NumberedReleaseUnderYearFolder(title) || CodeNamedFileInReleaseFolder(title);
  }

  // Called once t is empty, so it tests the first token and the stored primary candidate, the
  // title as it stood before composing.
  bool ShouldPreferParentTitle() const {
    if (seg_.Tokens.empty() || !parent_.Usable || IsTGCParentTitle(parent_.Title)) return false;
    std::string cur = CurrentPrimaryCandidateTitle(ctx_, seg_.Index);
    return NumberedReleaseUnderYearFolder(Trim(seg_.Tokens[0].Text)) || LooksWeakBesideParent(cur) ||
           CodeNamedFileInReleaseFolder(cur) ||
           (!year_or_release_ && ParentContainsCompactFileTitle(parent_.Key, cur) && FileHasWeakPackagingTail(seg_)) ||
           LeadingYearThenPackaging();
  }

  model::ParseContext& ctx_;
  const model::Segment& seg_;
  const ParentTitle parent_;
  bool year_or_release_ = false;
};

}  // namespace compose_refine_cc
}  // namespace

// Segments other than files get their title back unchanged, and no reason is added.
std::string ComposeFileTitle(model::ParseContext& ctx, std::string_view title, const model::Segment& seg,
                             const KnownSegmentTitles* known) {
  if (!seg.IsFile) return std::string(title);
  return compose_refine_cc::FileTitleComposer(ctx, seg, known).Compose(title);
}

// The first primary in list order wins. An empty result means there is none yet, or that its value
// is blank.
std::string CurrentPrimaryCandidateTitle(const model::ParseContext& ctx, int segment) {
  for (const model::TitleCandidate& c : ctx.Candidates) {
    if (c.Segment == segment && c.Role == "primary") return std::string(Trim(c.Value));
  }
  return "";
}

}  // namespace medianame::candidate
