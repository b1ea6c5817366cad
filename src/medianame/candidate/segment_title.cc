/*
 * Picks one primary title for a segment. PrimarySegmentTitle asks the stored title runs first and
 * falls back to the segment's tokens when they give nothing; for the parsed file itself, a title
 * found in its leading brackets overrides either source. The run helpers decide whether
 * neighbouring runs form one title, and the LooksLike tests judge single runs or blocks by script,
 * length and wording. All of it reads the parse context without changing it, so the runs and
 * leading blocks must already be stored.
 */
#include "medianame/candidate/segment_title.h"

#include <array>

#include "medianame/brackets/blocks.h"
#include "medianame/brackets/content.h"
#include "medianame/candidate/title_runs.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/chars.h"
#include "medianame/tokenize/tokenize.h"

namespace medianame::candidate {
namespace {
namespace segment_title_cc {

constexpr std::array<std::string_view, 27> kCJKQualifiers = {
    "上",     "下",     "前篇",   "前編",   "后篇",   "後編",   "序章",   "終章",   "终章",
    "短片",   "短篇",   "剧场版", "劇場版", "动画版", "動畫版", "电影版", "電影版", "完全版",
    "完整版", "加长版", "加長版", "特别版", "特別版", "特别篇", "特別篇", "总集篇", "總集篇"};
constexpr std::array<std::string_view, 5> kCJKQualifierEndings = {"版", "篇", "編", "章", "部"};

// Both conditions count: a folder, or a file segment other than the one being parsed, never gets a
// bracket title.
bool IsRealFileSegment(const model::Segment& seg, int file_index) { return seg.Index == file_index && seg.IsFile; }

// The normalised contents of a segment's blocks and whether each looks like
// a title, worked out on first use: most scans stop after a few blocks.
class BlockTitles {
 public:
  // Keeps a reference to the blocks, so the vector must outlive this object. Both caches get their
  // full size here and never grow, which keeps a reference returned by Content valid while other
  // blocks are worked out.
  explicit BlockTitles(const std::vector<model::Block>& blocks)
      : blocks_(blocks), contents_(blocks.size()), titles_(blocks.size(), kUnknown) {}

  size_t size() const { return blocks_.size(); }

  const std::string& Content(size_t i) {
    if (titles_[i] == kUnknown) {
      contents_[i] = Trim(tokenize::NormalizeTitle(brackets::WithoutEndMark(blocks_[i].Content)));
      // The address test reads the raw content, not the normalised text, and an address is never a
      // title however title-like it looks.
      const bool site = brackets::IsSiteAddressContent(blocks_[i].Content);
      titles_[i] = !site && LooksLikeStructuredBlockTitle(contents_[i]) ? kTitle : kOther;
    }
    return contents_[i];
  }

  bool IsTitle(size_t i) {
    // Called for its side effect: it fills titles_[i] on first use.
    Content(i);
    return titles_[i] == kTitle;
  }

 private:
  enum Kind : unsigned char { kUnknown, kTitle, kOther };
  const std::vector<model::Block>& blocks_;
  std::vector<std::string> contents_;
  std::vector<Kind> titles_;
};

// The title of a segment whose stored runs hold no title run. The stored runs
// are those of the title zone (or, when it has none, of the tokens after a
// leading year), so the zone has no single title run to prefer.
std::string LocalSegmentTitle(const model::ParseContext& ctx, int file_index, const model::Segment& seg) {
  const int n = static_cast<int>(seg.Tokens.size());
  std::string title = CleanTokenRange(ctx, 0, FirstStructuralToken(ctx, seg.Index, n), seg);
  if (IsRealFileSegment(seg, file_index)) {
    std::string bracket = LeadingBracketTitle(ctx.SegmentLeading(seg.Index));
    if (!bracket.empty()) title = bracket;
  }
  if (title.empty() && HasLeadingYearTitle(ctx, seg)) {
    // Token 0 is the year, so both attempts start at token 1, with the runs asked before the plain
    // cleaned range.
    title = PreferredLocalRunTitle(ctx, 1, n, seg);
    if (title.empty()) title = CleanTokenRange(ctx, 1, n, seg);
    // Packaging words alone are no title for a file, which ends up with "". A folder keeps its
    // cleaned tokens even then.
    if (Trim(title).empty() || IsWeakPackagingTitle(title)) {
      title = seg.IsFile ? "" : CleanTokenRange(ctx, 1, n, seg);
    }
  }
  return title;
}

}  // namespace segment_title_cc
}  // namespace

std::string PrimarySegmentTitle(const model::ParseContext& ctx, int file_index, const model::Segment& seg) {
  std::string s = PrimaryStoredRunTitle(ctx, seg);
  if (s.empty()) return segment_title_cc::LocalSegmentTitle(ctx, file_index, seg);
  if (segment_title_cc::IsRealFileSegment(seg, file_index)) {
    std::string bracket = LeadingBracketTitle(ctx.SegmentLeading(seg.Index));
    if (!bracket.empty()) return bracket;
  }
  return s;
}

std::string PrimaryStoredRunTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  // The brand form goes first because it needs the group run, which the title runs alone do not
  // show. Next comes a title with its qualifiers, joined; anything else, a bilingual sequence
  // included, gives just the first title run.
  std::string brand = ComposedStoredBrandTitle(ctx, seg);
  if (!brand.empty()) return brand;
  const std::vector<model::TitleRun>& titles = StoredTitleRuns(ctx, seg);
  std::string composed = ComposedStoredRunTitle(ctx, seg);
  if (!composed.empty() && IsQualifierTitleRunSequence(titles)) return composed;
  return titles.empty() ? "" : std::string(Trim(titles.front().Value));
}

std::string ComposedStoredRunTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  const std::vector<model::TitleRun>& titles = StoredTitleRuns(ctx, seg);
  // Joining needs at least two title runs and no run of another kind in the segment.
  if (titles.size() <= 1 || StoredNonTitleRunCount(ctx, seg) != 0 || !IsComposedTitleRunSequence(titles)) return "";
  return JoinTitleRunValues(titles);
}

std::string ComposedStoredBrandTitle(const model::ParseContext& ctx, const model::Segment& seg) {
  if (seg.Index < 0 || seg.Index >= static_cast<int>(ctx.SegmentParses.size())) return "";
  const std::vector<model::TitleRun>& runs = ctx.SegmentParses[seg.Index].TitleRuns;
  // Only the first two runs are looked at: a group "ABC" followed by a title "Some Film" gives
  // "ABC Some Film". The outer Trim drops the joining blank when the title is blank.
  if (runs.size() < 2 || runs[0].Kind != "group" || runs[1].Kind != "title" ||
      !LooksLikeBrandShortname(runs[0].Value)) {
    return "";
  }
  return std::string(Trim(std::string(Trim(runs[0].Value)) + " " + std::string(Trim(runs[1].Value))));
}

std::string JoinTitleRunValues(const std::vector<model::TitleRun>& runs) {
  std::string out;
  for (const model::TitleRun& run : runs) {
    std::string_view v = Trim(run.Value);
    if (v.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(v);
  }
  return out;
}

bool IsComposedTitleRunSequence(const std::vector<model::TitleRun>& runs) {
  return IsBilingualTitleRunSequence(runs) || IsQualifierTitleRunSequence(runs);
}

bool IsBilingualTitleRunSequence(const std::vector<model::TitleRun>& runs) {
  bool seen_cjk = false;
  bool seen_latin = false;
  for (const model::TitleRun& run : runs) {
    std::string_view v = Trim(run.Value);
    if (v.empty()) return false;
    bool cjk = ContainsCJKChar(v);
    bool latin = HasLatinLetters(v);
    // Each run must be in exactly one script, so "某片 Film" fails with both and "2012" fails with
    // neither. CJK runs must also come first: {"某片", "Some Film"} passes and the reverse order
    // does not.
    if (cjk == latin) return false;
    if (cjk && seen_latin) return false;
    seen_cjk = seen_cjk || cjk;
    seen_latin = seen_latin || latin;
  }
  return seen_cjk && seen_latin;
}

bool IsQualifierTitleRunSequence(const std::vector<model::TitleRun>& runs) {
  if (runs.size() <= 1) return false;
  std::string_view first = Trim(runs[0].Value);
  if (first.empty()) return false;
  // The first run sets the script for all that follow, and one that mixes both counts as CJK. So
  // "完结篇" after "某片" goes to the CJK test, and "Part 2" after "Some Film" to the Latin one.
  bool cjk = ContainsCJKChar(first);
  if (!cjk && !HasLatinLetters(first)) return false;
  for (size_t i = 1; i < runs.size(); ++i) {
    if (cjk ? !LooksLikeCJKQualifierRun(runs[i].Value) : !LooksLikeLatinQualifierRun(runs[i].Value)) return false;
  }
  return true;
}

bool LooksLikeCJKQualifierRun(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || HasLatinLetters(t) || IsWeakPackagingTitle(t)) return false;
  for (std::string_view word : segment_title_cc::kCJKQualifiers) {
    if (t == word) return true;
  }
  // Past the fixed words, a short run with a typical ending is enough: "完结篇" has three characters
  // and ends in "篇". The limit keeps longer titles that happen to end in "部" or "章" from passing.
  if (CharLength(t) > 6) return false;
  for (std::string_view ending : segment_title_cc::kCJKQualifierEndings) {
    if (t.ends_with(ending)) return true;
  }
  return false;
}

bool LooksLikeLatinQualifierRun(std::string_view text) {
  std::string t = Lower(Trim(text));
  if (t.empty() || ContainsCJKChar(t) || IsWeakPackagingTitle(t)) return false;
  if (t == "movie" || t == "finale" || t == "edition" || t == "extended") return true;
  if (LooksLikeTitleExtensionBlock(t)) return true;
  std::string_view v = t;
  // The blank after "part" and "vol" keeps words such as "particle" or "volcano" out; "drama"
  // needs none, so "drama1" passes.
  return v.starts_with("part ") || v.starts_with("vol ") || v.starts_with("drama");
}

bool LooksLikeBrandShortname(std::string_view text) {
  std::string_view t = Trim(text);
  size_t chars = CharLength(t);
  // A hyphen, underscore or ampersand rules a name out, as does "raw" or "studio" anywhere in it,
  // whatever the case.
  if (chars < 1 || chars > 12 || t.find_first_of("-_&") != std::string_view::npos) return false;
  std::string lower = Lower(t);
  if (lower.find("raw") != std::string::npos || lower.find("studio") != std::string::npos) return false;
  return HasLatinLetters(t);
}

bool LooksLikeProbableLeadingGroupTag(std::string_view first, std::string_view second) {
  std::string_view a = Trim(first);
  std::string_view b = Trim(second);
  if (a.empty() || b.empty()) return false;
  // The tag must be one short word and strictly shorter than what follows: "ABC" before "Some
  // Film" is 3 against 9 and passes, while "Some" before "Film" is 4 against 4 and fails.
  return CharLength(a) <= 6 && CharLength(a) < CharLength(b) && a.find_first_of(" .-_") == std::string_view::npos;
}

std::string LeadingBracketTitle(const model::Leading& leading) {
  const std::vector<model::Block>& blocks = leading.Blocks;
  // A lone block gives no title, as nothing tells a group from a title.
  if (blocks.size() < 2) return "";
  segment_title_cc::BlockTitles contents(blocks);
  // Label blocks ("[国漫]") stand between the group and the title.
  auto next = [&](size_t i) {
    while (i < contents.size() && LooksLikeCategoryLabel(contents.Content(i))) ++i;
    return i;
  };
  // Kept apart from a, which may move further on: a equal to first means that no block other than
  // labels came before the first title-like one.
  const size_t first = next(0);
  size_t a = first;
  while (a < contents.size() && !contents.IsTitle(a)) a = next(a + 1);
  if (a == contents.size()) return "";
  // When the first title-like block is the known group, some later block has to look like a title,
  // or the group's name would be returned as one.
  if (a == 0 && !leading.Group.empty() && Trim(blocks[0].Content) == leading.Group) {
    size_t b = 1;
    while (b < contents.size() && !contents.IsTitle(b)) ++b;
    if (b == contents.size()) return "";
  }
  // [group][title]...: the first of two title-like blocks is the group,
  // unless the two are one title in two scripts.
  if (size_t b = next(a + 1);
      b < contents.size() && contents.IsTitle(b) &&
      (LooksLikeProbableLeadingGroupTag(contents.Content(a), contents.Content(b)) ||
       (a == first && ContainsCJKChar(contents.Content(a)) == ContainsCJKChar(contents.Content(b))))) {
    // The length test is asked first, so a short CJK block before a longer Latin one is passed
    // over although the scripts differ. The same-script test applies only when a is first;
    // otherwise an earlier block already stands in the group's place. With [ABC][Some Film][01],
    // where the first two look like titles, a moves to 1 and the result is "Some Film" if "01" is
    // neither a title nor an extension.
    a = b;
  }
  std::string out;
  for (size_t i = a; i < contents.size(); i = next(i + 1)) {
    bool title = contents.IsTitle(i);
    // An extension block counts only after the title has begun. The first block that is neither
    // ends the title, so later title-like blocks are not reached; labels in between are stepped
    // over.
    if (!title && !(i > a && LooksLikeTitleExtensionBlock(contents.Content(i)))) break;
    if (!out.empty()) out.push_back(' ');
    out.append(contents.Content(i));
  }
  return std::string(Trim(out));
}

}  // namespace medianame::candidate
