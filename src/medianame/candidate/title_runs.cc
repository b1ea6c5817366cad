/*
 * Turns a range of a segment's tokens into title runs, stretches of cleaned text that carry a
 * token range, a kind and a score. CollectDetailedTitleRuns drives the work: it cleans the tokens,
 * feeds them to a RunCollector and flushes it at claimed tokens and at certain gaps in the stem. A
 * flush classifies and normalises the joined text and drops noise; two merge passes then rejoin
 * titles cut at a number or a connector word. LocalTitleRuns picks the range, SyncSegmentTitleRuns
 * stores the result in the context, and the Stored functions read from there, so a sync has to
 * come first.
 */
#include "medianame/candidate/title_runs.h"

#include <array>
#include <set>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/candidate/patterns.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/chars.h"
#include "medianame/rule_ids.h"
#include "medianame/rules/registry.h"
#include "medianame/rules/shared_tests.h"
#include "util/utf8.h"

namespace medianame::candidate {
namespace {
namespace title_runs_cc {

constexpr std::string_view kRunRule = rule_id::kCandidateLocalTitleRun;

// A kind without a case of its own, such as "group", gets 10. The merge functions write a title's
// 80 as a literal, so a new title score has to be set there too.
int KindScore(std::string_view kind) {
  if (kind == "title") return 80;
  if (kind == "descriptor") return 30;
  if (kind == "packaging") return 20;
  if (kind == "container") return 15;
  return 10;
}

bool AllAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool LooksLikeCapacityRun(std::string_view key) {
  for (std::string_view unit : {"gb", "mb", "tb"}) {
    // "500 GB" arrives as the key "500gb"; cutting the unit leaves "500", so it counts. "1.5tb"
    // leaves "1.5" and fails at the dot.
    if (key.size() > unit.size() && key.ends_with(unit) && AllAsciiDigits(key.substr(0, key.size() - unit.size()))) {
      return true;
    }
  }
  return false;
}

// The run tests below take the run's NormalizeTitleKey.
bool LooksLikeContainerRun(std::string_view key) {
  if (key == "电影合集" || key == "剧集合集" || key == "动画合集") return true;
  if (key.starts_with("共") && key.ends_with("集")) return true;
  if (key.ends_with("部") && !key.empty() && key[0] >= '0' && key[0] <= '9') return true;
  return LooksLikeCapacityRun(key);
}

bool LooksLikeDescriptorRun(std::string_view key) {
  for (std::string_view word : {"国语版", "日语版", "粤语版", "英语版", "含疾风传", "国产剧集", "国配剧集"}) {
    if (key == word) return true;
  }
  if (LooksLikeCategoryLabel(key)) return true;
  return key.find("高清") != std::string_view::npos &&
         (key.find("2k") != std::string_view::npos || key.find("4k") != std::string_view::npos ||
          key.find("8k") != std::string_view::npos);
}

bool LooksLikeAttachedPackagingRun(std::string_view key) {
  // "hd1080" leaves "1080" and matches; a bare "hd" leaves empty text, which AllAsciiDigits
  // rejects.
  return (key.starts_with("hd") || key.starts_with("bd")) && AllAsciiDigits(key.substr(2));
}

bool IsLatinTitleConnectorToken(std::string_view token) {
  static constexpr std::array<std::string_view, 19> kConnectors = {"&",   "+",   "a",   "an",   "at",  "by", "if",
                                                                   "in",  "me",  "my",  "of",   "on",  "to", "and",
                                                                   "for", "the", "you", "with", "your"};
  std::string t = Lower(Trim(token));
  for (std::string_view c : kConnectors) {
    if (t == c) return true;
  }
  return rules::IsDomainSuffixToken(t);
}

bool IsHardTitleBoundary(std::string_view gap) {
  static constexpr std::u32string_view kBrackets = U"[]【】()（）{}《》「」『』";
  std::string_view t = Trim(gap);
  if (t.empty()) return false;
  bool found = false;
  util::ForEachRune(
      t, [&](char32_t cp, size_t, size_t) { found = found || kBrackets.find(cp) != std::u32string_view::npos; });
  return found;
}

// The two scripts may come from different parts: "雨夜" followed by "Rain" is as mixed as a single
// "雨夜Rain".
bool RunHasMixedScriptPart(const std::vector<TokenPart>& parts) {
  bool cjk = false;
  bool latin = false;
  for (const TokenPart& part : parts) {
    cjk = cjk || ContainsCJKChar(part.Text);
    latin = latin || HasLatinLetters(part.Text);
  }
  return cjk && latin;
}

// Cuts a file name that has used both scripts and goes on in CJK after a dot. With parts "雨夜" and
// "Rain", the gap "." and next "国语", the run ends before "国语", which is then classified apart from
// the title.
bool ShouldSplitSoftTitleRun(const model::Segment& seg, std::string_view gap, std::string_view next,
                             const std::vector<TokenPart>& parts) {
  if (!seg.IsFile) return false;
  std::string_view t = Trim(gap);
  return !t.empty() && t.find('.') != std::string_view::npos && RunHasMixedScriptPart(parts) && ContainsCJKChar(next) &&
         !HasLatinLetters(next);
}

// "(500).Nights.of.Rain": a number in parentheses that opens the name is the
// title's first word.
bool OpensWithParenthesizedNumber(const model::Segment& seg, std::string_view gap, std::string_view next,
                                  const std::vector<TokenPart>& parts) {
  if (parts.size() != 1 || parts[0].Index != 0 || !gap.starts_with(')') || !HasLatinLetters(next)) return false;
  const model::Token& first = seg.Tokens[0];
  std::string_view number = parts[0].Text;
  // In the name above, the first token starts at 1, behind the "(", and the gap ")." leaves just
  // "." after its first byte, so the bracket does not cut the run. "007" would fail on its leading
  // zero. The comparison with first.Text makes sure that cleaning left the number as it was.
  return first.Start == 1 && seg.Stem[0] == '(' && number.size() >= 3 && number[0] != '0' && AllAsciiDigits(number) &&
         number == first.Text && Trim(gap.substr(1)).size() <= 1 &&
         Trim(gap.substr(1)).find_first_not_of("._") == std::string_view::npos;
}

bool AllMaskedBetween(const model::ParseContext& ctx, const model::Segment& seg, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (!rules::IsMasked(ctx, seg.Index, i)) return false;
  }
  return true;
}

// Both merges work in place: a merged run takes the place of its first part.
std::vector<model::TitleRun> MergeTrailingNumericTitleRuns(const model::ParseContext& ctx, const model::Segment& seg,
                                                           std::vector<model::TitleRun> runs) {
  size_t kept = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i + 1 < runs.size()) {
      const model::TitleRun& a = runs[i];
      const model::TitleRun& b = runs[i + 1];
      // Title "Rain" over tokens 0 to 1 and packaging "2" over 2 to 3, with token 1 masked, become
      // title "Rain 2" over 0 to 3. An unmasked token in between prevents the merge; with no token
      // in between the mask test passes.
      if (a.Kind == "title" && HasLatinLetters(a.Value) && b.Kind == "packaging" &&
          Patterns().small_number.Test(Trim(b.Value)) && AllMaskedBetween(ctx, seg, a.EndToken, b.StartToken)) {
        std::string value = a.Value + " " + std::string(Trim(b.Value));
        // The right side is built before the assignment, which matters because a may be the very
        // slot being written. The number's run is then skipped, so a title takes one number at
        // most.
        runs[kept++] = {a.StartToken, b.EndToken, std::move(value), "title", 80, a.Rule};
        ++i;
        continue;
      }
    }
    if (kept != i) runs[kept] = std::move(runs[i]);
    ++kept;
  }
  runs.resize(kept);
  return runs;
}

bool CanMergeConnectedLatinTitleRun(const model::Segment& seg, const model::TitleRun& a, const model::TitleRun& b) {
  if (a.Kind != "title" || b.Kind != "title") return false;
  if (ContainsCJKChar(a.Value) || ContainsCJKChar(b.Value) || !HasLatinLetters(a.Value) || !HasLatinLetters(b.Value)) {
    return false;
  }
  // With no token between the runs the loop body does not run and they may merge; otherwise one
  // token that is neither blank nor a connector keeps them apart.
  for (int i = a.EndToken; i < b.StartToken && i < static_cast<int>(seg.Tokens.size()); ++i) {
    if (!Trim(seg.Tokens[i].Text).empty() && !IsLatinTitleConnectorToken(seg.Tokens[i].Text)) return false;
  }
  return true;
}

std::vector<model::TitleRun> MergeConnectedLatinTitleRuns(const model::Segment& seg,
                                                          std::vector<model::TitleRun> runs) {
  if (runs.size() < 2) return runs;
  size_t kept = 0;
  model::TitleRun current = std::move(runs[0]);
  for (size_t i = 1; i < runs.size(); ++i) {
    model::TitleRun& next = runs[i];
    if (!CanMergeConnectedLatinTitleRun(seg, current, next)) {
      // current has stopped growing and is written out here. Until then it keeps absorbing runs,
      // so three or more can fold into one.
      runs[kept++] = std::move(current);
      current = std::move(next);
      continue;
    }
    std::string value(Trim(current.Value));
    // The tokens between the runs go back in with their own spelling: "Lost", a claimed "in" and
    // "Rain" give "Lost in Rain".
    for (int k = current.EndToken; k < next.StartToken && k < static_cast<int>(seg.Tokens.size()); ++k) {
      std::string_view t = Trim(seg.Tokens[k].Text);
      if (!t.empty()) value.append(" ").append(t);
    }
    value.append(" ").append(Trim(next.Value));
    current = {current.StartToken, next.EndToken, std::move(value), "title", 80, current.Rule};
  }
  runs[kept++] = std::move(current);
  runs.resize(kept);
  return runs;
}

// Gathers the parts of the run being built; each Flush turns them into at most one finished run.
// The segment is held by reference and must outlive the collector. Flush before Take, since
// pending parts are not yet among the runs, and call last_index() only while pending() is true.
class RunCollector {
 public:
  explicit RunCollector(const model::Segment& seg) : seg_(seg) {
    parts_.reserve(seg.Tokens.size());
    // A title zone holds a run or two; room for them saves the regrowth.
    runs_.reserve(2);
  }

  void Add(std::string part, int index) { parts_.push_back({std::move(part), index}); }

  void Flush() {
    if (parts_.empty()) return;
    std::string value = JoinParts(seg_, parts_);
    std::string kind = ClassifyTitleRunKind(value);
    const std::string_view normalized = NormalizeTitleRunValue(value, kind);
    // Cutting the tail can change what the text looks like, so the shorter form is classified
    // again.
    if (!normalized.empty() && normalized != value) kind = ClassifyTitleRunKind(normalized);
    // The normalised value is a part of the value.
    if (normalized.size() != value.size()) value = std::string(normalized);
    if (kind != "noise") {
      // The end is exclusive: parts from tokens 2 and 4 give the range 2 to 5, which also covers a
      // token 3 that cleaned to nothing.
      runs_.push_back(
          {parts_.front().Index, parts_.back().Index + 1, std::move(value), kind, KindScore(kind), kRunRule});
    }
    parts_.clear();
  }

  bool pending() const { return !parts_.empty(); }
  int last_index() const { return parts_.back().Index; }
  const std::vector<TokenPart>& parts() const { return parts_; }
  std::vector<model::TitleRun> Take() { return std::move(runs_); }

 private:
  const model::Segment& seg_;
  std::vector<TokenPart> parts_;
  std::vector<model::TitleRun> runs_;
};

// An episode marker opens with a digit or one of b, e, m, n, o, s and t (in
// either case, or the long s that folds to s); only the "ncop", "nced" and
// "extra" forms hold a blank.
bool MayBeEpisodeMarker(std::string_view v) {
  // The first byte is read unchecked, so v must not be empty. This is a cheap filter ahead of the
  // pattern: a marker form added there needs its opening byte here too, or the pattern never sees
  // it.
  const char c = v[0];
  if (v.find(' ') != std::string_view::npos) return c == 'n' || c == 'N' || c == 'e' || c == 'E';
  // 0xC5 is the first of the two UTF-8 bytes of the long s (C5 BF).
  return (c >= '0' && c <= '9') || std::string_view("bBeEmMnNoOsStT").find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) == 0xC5;
}

// A lowered release word is at most seven bytes long (eight with a folded
// letter); a longer release token is a site: it opens with "www" or holds a dot.
bool MayBeReleaseToken(std::string_view lower) {
  return lower.size() <= 8 || lower.starts_with("www") || lower.find('.') != std::string_view::npos;
}

// LooksLikeTitleBoundaryBlock of a trimmed, non-empty value and its lowered
// form.
bool IsBoundaryValue(std::string_view v, std::string_view lower) {
  if (MayBeEpisodeMarker(v) && Patterns().episode_marker_token.Test(v)) return true;
  return MayBeReleaseToken(lower) && Patterns().release_token.Test(lower);
}

// The tests of a structured block title that remain once a value is known to
// be no group, weak packaging or boundary block.
bool PassesRemainingTitleTests(std::string_view v) {
  if (!HasLatinLetters(v) && !ContainsCJKChar(v)) return false;
  const CandidatePatterns& p = Patterns();
  // The three number patterns need a digit.
  if (ContainsAsciiDigit(v) && (p.episode_range_segment.Test(v) || p.year_token.Test(v) || p.small_number.Test(v))) {
    return false;
  }
  return !brackets::IsNonGroupMetadataContent(v, {});
}

}  // namespace title_runs_cc
}  // namespace

// The first test that matches wins, so their order sets the priority of the kinds. "500 GB" has
// the key "500gb" and, unless it reads as group content, is a container before packaging or title
// is considered. Text that passes no test is "noise".
std::string ClassifyTitleRunKind(std::string_view value) {
  std::string_view v = Trim(value);
  if (v.empty()) return "noise";
  if (brackets::IsGroupContent(v)) return "group";
  const std::string key = NormalizeTitleKey(v);
  if (IsGenericParentTitleKey(key) || title_runs_cc::LooksLikeContainerRun(key)) return "container";
  if (title_runs_cc::LooksLikeDescriptorRun(key)) return "descriptor";
  if (IsWeakPackagingTitleKey(v, key) || title_runs_cc::LooksLikeAttachedPackagingRun(key)) return "packaging";
  // Without a blank the key is the lowered value.
  if (v.find(' ') == std::string_view::npos ? title_runs_cc::IsBoundaryValue(v, key)
                                            : title_runs_cc::IsBoundaryValue(v, Lower(v))) {
    return "packaging";
  }
  if (title_runs_cc::PassesRemainingTitleTests(v)) return "title";
  return "noise";
}

// The result is a view into value, so that storage has to stay alive while the result is in use.
std::string_view NormalizeTitleRunValue(std::string_view value, std::string_view kind) {
  std::string_view v = Trim(value);
  if (kind == "title") {
    while (v.ends_with("★") || v.ends_with("☆")) v.remove_suffix(std::string_view("★").size());
    v = Trim(v);
  }
  if (v.empty() || kind != "title") return v;
  for (std::string_view suffix : {"国配剧集", "国产剧集"}) {
    if (!v.ends_with(suffix)) continue;
    std::string_view rest = Trim(v.substr(0, v.size() - suffix.size()));
    // The suffix goes only when the rest is a title by itself: "Rain 国产剧集" becomes "Rain" if
    // "Rain" is accepted, while a value that is nothing but the suffix leaves an empty rest and
    // stays whole.
    if (LooksLikeStructuredBlockTitle(rest)) return rest;
  }
  return v;
}

bool LooksLikeTitleBoundaryBlock(std::string_view value) {
  std::string_view v = Trim(value);
  if (v.empty()) return false;
  return title_runs_cc::IsBoundaryValue(v, Lower(v));
}

// "★04月新番★" loses its last star for the ending test, then goes to the pattern with both stars on.
// A trailing blank fails the byte test, so pass trimmed text.
bool LooksLikeCategoryLabel(std::string_view value) {
  // Every label ends in a character past ASCII.
  if (value.empty() || static_cast<unsigned char>(value.back()) < 0x80) return false;
  std::string_view v = value;
  while (v.ends_with("★") || v.ends_with("☆")) v.remove_suffix(std::string_view("★").size());
  return (v.ends_with("漫") || v.ends_with("新番")) && Patterns().category_label.Test(Trim(value));
}

bool LooksLikeTitleExtensionBlock(std::string_view value) { return Patterns().title_extension.Test(Trim(value)); }

// Container and descriptor words are not tested here, so a value can pass and still get one of
// those kinds from ClassifyTitleRunKind.
bool LooksLikeStructuredBlockTitle(std::string_view value) {
  std::string_view v = Trim(value);
  if (v.empty() || brackets::IsGroupContent(v) || IsWeakPackagingTitle(v) || LooksLikeTitleBoundaryBlock(v)) {
    return false;
  }
  return title_runs_cc::PassesRemainingTitleTests(v);
}

std::vector<model::TitleRun> CollectDetailedTitleRuns(const model::ParseContext& ctx, int from, int to,
                                                      const model::Segment& seg) {
  to = std::min(to, static_cast<int>(seg.Tokens.size()));
  const std::set<int>& metadata = ctx.SegmentMetadataTokens(seg.Index);
  const TokenCleaner cleaner(ctx, seg);
  title_runs_cc::RunCollector collector(seg);
  for (int i = std::max(from, 0); i < to; ++i) {
    if (metadata.count(i)) {
      collector.Flush();
      continue;
    }
    std::string t = cleaner.Clean(i);
    if (std::string_view trimmed = Trim(t); trimmed.size() != t.size()) t = std::string(trimmed);
    // A masked token that the cleaner left unchanged is claimed as a whole and ends the run. If
    // the cleaner cut something out of it, the remainder is treated as title text and goes on to
    // the tests below.
    if (rules::IsMasked(ctx, seg.Index, i) && t == Trim(seg.Tokens[i].Text)) {
      collector.Flush();
      continue;
    }
    if (t.empty()) continue;
    if (collector.pending()) {
      // The gap starts at the last token added, so it includes the text of tokens passed over
      // since then.
      std::string_view gap = StemGap(seg, seg.Tokens[collector.last_index()].End, seg.Tokens[i].Start);
      if ((title_runs_cc::IsHardTitleBoundary(gap) &&
           !title_runs_cc::OpensWithParenthesizedNumber(seg, gap, t, collector.parts())) ||
          title_runs_cc::ShouldSplitSoftTitleRun(seg, gap, t, collector.parts())) {
        collector.Flush();
      }
    }
    collector.Add(std::move(t), i);
  }
  collector.Flush();
  // Numbers have to be merged first: "Rain", "2", "Storm" becomes "Rain 2" and "Storm", which the
  // connector merge can then join. In the other order the packaging run "2" would keep the two
  // titles apart.
  return title_runs_cc::MergeConnectedLatinTitleRuns(
      seg, title_runs_cc::MergeTrailingNumericTitleRuns(ctx, seg, collector.Take()));
}

std::vector<std::string> CollectTitleRuns(const model::ParseContext& ctx, int from, int to, const model::Segment& seg) {
  std::vector<std::string> out;
  for (const model::TitleRun& run : CollectDetailedTitleRuns(ctx, from, to, seg)) out.push_back(run.Value);
  return out;
}

// With tokens "2012" and "Rain" and year evidence on the first, the title zone ends at 0 and the
// first pass finds nothing. The second pass starts at token 1 and runs to the end of the segment,
// where claimed tokens still break the runs.
std::vector<model::TitleRun> LocalTitleRuns(const model::ParseContext& ctx, const model::Segment& seg) {
  int n = static_cast<int>(seg.Tokens.size());
  std::vector<model::TitleRun> runs = CollectDetailedTitleRuns(ctx, 0, FirstStructuralToken(ctx, seg.Index, n), seg);
  if (runs.empty() && HasLeadingYearTitle(ctx, seg)) runs = CollectDetailedTitleRuns(ctx, 1, n, seg);
  return runs;
}

// The runs are computed from the evidence, masks and metadata present at the time of the call, so
// a later change to those needs another sync. Segments without an entry in SegmentParses are
// skipped.
void SyncSegmentTitleRuns(model::ParseContext& ctx) {
  for (const model::Segment& seg : ctx.Segments) {
    if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) continue;
    ctx.SetSegmentTitleRuns(seg.Index, LocalTitleRuns(ctx, seg), title_runs_cc::kRunRule);
  }
}

// Title "Rain" beside a packaging run gives "Rain". Two titles give "" because the choice is
// unclear, and so does a title alone, as there is nothing to leave out. Noise was dropped earlier
// and does not count as leftovers.
std::string PreferredLocalRunTitle(const model::ParseContext& ctx, int from, int to, const model::Segment& seg) {
  const model::TitleRun* title = nullptr;
  int titles = 0;
  bool leftovers = false;
  std::vector<model::TitleRun> runs = CollectDetailedTitleRuns(ctx, from, to, seg);
  for (const model::TitleRun& run : runs) {
    if (run.Kind == "title") {
      title = &run;
      ++titles;
    } else {
      leftovers = true;
    }
  }
  return titles == 1 && leftovers ? std::string(Trim(title->Value)) : "";
}

const std::vector<model::TitleRun>& StoredTitleRuns(const model::ParseContext& ctx, const model::Segment& seg) {
  // Allocated once and not destroyed, so the returned reference stays valid even during program
  // exit.
  static const std::vector<model::TitleRun>* none = new std::vector<model::TitleRun>;
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return *none;
  return ctx.SegmentParses[seg.Index].TitleKindRuns;
}

int StoredNonTitleRunCount(const model::ParseContext& ctx, const model::Segment& seg) {
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return 0;
  int count = 0;
  for (const model::TitleRun& run : ctx.SegmentParses[seg.Index].TitleRuns) {
    if (run.Kind != "title") ++count;
  }
  return count;
}

}  // namespace medianame::candidate
