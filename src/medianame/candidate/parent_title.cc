/*
 * Finds the title of the folder above a file and uses it to correct the file's own title.
 * ParentTitleOf walks up the segments through BestParentTitle and bundles the title with its
 * comparison key and a usable flag; the Normalize functions then take that bundle and a file
 * title. They compare keys rather than spellings, and return the parent's spelling, a shortened
 * title, the trimmed title or, for the index form, "" when nothing applies. The context is only
 * read.
 */
#include "medianame/candidate/parent_title.h"

#include <array>

#include "medianame/candidate/patterns.h"
#include "medianame/candidate/segment_title.h"
#include "medianame/candidate/title_tokens.h"
#include "medianame/candidate/weak_title.h"
#include "medianame/chars.h"
#include "util/text.h"

namespace medianame::candidate {
namespace {
namespace parent_title_cc {

// Removed in this order; the longer forms come before the words they hold.
constexpr std::array<std::string_view, 24> kPackagingSuffixFragments = {
    "国粤台英4语", "国法三音轨", "国英双语", "国粤双语", "中英双字", "中英字幕", "简繁英字幕", "简繁字幕",
    "葡萄牙语",    "无水印",     "国语",     "粤语",     "台语",     "日语",     "英语",       "原声",
    "中字",        "双字",       "字幕",     "双语",     "简繁英",   "简繁",     "bd",         "hd"};

std::string SegmentTitleForParent(const model::ParseContext& ctx, int file_index, const model::Segment& seg,
                                  const KnownSegmentTitles* known) {
  // A known entry is used only when its index is in range and it holds a value. A known but empty
  // title still goes on to the token fallbacks below, just like an empty computed one.
  const bool is_known =
      known && seg.Index >= 0 && seg.Index < static_cast<int>(known->size()) && (*known)[seg.Index].has_value();
  std::string title = is_known ? *(*known)[seg.Index] : PrimarySegmentTitle(ctx, file_index, seg);
  if (!title.empty()) return title;
  const int n = static_cast<int>(seg.Tokens.size());
  title = CleanTokenRange(ctx, 0, FirstStructuralToken(ctx, seg.Index, n), seg);
  if (!title.empty()) return title;
  // With a leading year the structural range above may come out empty, so token 0 is left out
  // first; the whole segment is the last resort.
  if (HasLeadingYearTitle(ctx, seg)) {
    title = CleanTokenRange(ctx, 1, n, seg);
    if (!title.empty()) return title;
  }
  return CleanTokenRange(ctx, 0, n, seg);
}

std::string WithoutBlanksLower(std::string_view text) { return Lower(util::ReplaceAll(text, " ", "")); }

}  // namespace parent_title_cc
}  // namespace

std::string BestParentTitle(const model::ParseContext& ctx, int file_index, const KnownSegmentTitles* known) {
  // The start is clamped to the segment list, so a file_index past its end begins at the last
  // segment, and one of 0 or less finds nothing.
  for (int i = std::min(file_index, static_cast<int>(ctx.Segments.size())) - 1; i >= 0; --i) {
    if (SkipSegment(ctx, i)) continue;
    std::string title = parent_title_cc::SegmentTitleForParent(ctx, file_index, ctx.Segments[i], known);
    if (!title.empty()) return title;
  }
  return "";
}

ParentTitle ParentTitleOf(const model::ParseContext& ctx, int file_index, const KnownSegmentTitles* known) {
  ParentTitle parent;
  parent.Title = BestParentTitle(ctx, file_index, known);
  // Trimming comes before the key and the usable test, which both read the stored title. The new
  // string is built before the assignment because t views the string being replaced.
  if (std::string_view t = Trim(parent.Title); t.size() != parent.Title.size()) parent.Title = std::string(t);
  parent.Key = NormalizeTitleKey(parent.Title);
  parent.Usable = !parent.Title.empty() && !IsGenericParentTitleKey(parent.Key);
  return parent;
}

std::string NormalizeIndexedParentMatchKey(std::string_view text) {
  std::string key = NormalizeTitleKey(text);
  for (std::string_view mark : {"之", "·", "・"}) key = util::ReplaceAll(key, mark, "");
  return std::string(Trim(key));
}

std::string NormalizeIndexedMovieTitleAgainstParent(const ParentTitle& parent, std::string_view title) {
  std::string_view t = Trim(title);
  if (parent.Title.empty() || t.empty()) return "";
  std::string s = StripLeadingNumberAlias(t);
  // An unchanged title had no index to strip, and a rest without CJK is not matched against the
  // parent.
  if (s.empty() || s == t || !ContainsCJKChar(s)) return "";
  std::string ks = NormalizeTitleKey(s);
  // An empty key must stop here: find("") succeeds at position 0, so it would match every parent.
  if (parent.Key.empty() || ks.empty()) return "";
  if (parent.Key.find(ks) != std::string::npos || ks.find(parent.Key) != std::string::npos) return parent.Title;
  std::string match_parent = NormalizeIndexedParentMatchKey(parent.Title);
  if (!match_parent.empty() && match_parent == NormalizeIndexedParentMatchKey(s)) return parent.Title;
  return "";
}

bool IsWeakPackagingSuffix(std::string_view text) {
  if (Trim(text).empty()) return false;
  if (IsWeakPackagingTitle(text)) return true;
  // Lower case is needed because the list holds "bd" and "hd". For example "国粤双语HD" becomes
  // "国粤双语hd", then "hd", then "", which passes. Removing "双语" first would strand "国粤" and fail.
  std::string rest = parent_title_cc::WithoutBlanksLower(text);
  for (std::string_view fragment : parent_title_cc::kPackagingSuffixFragments) {
    rest = util::ReplaceAll(rest, fragment, "");
  }
  return rest.empty();
}

std::string NormalizeAttachedReleaseTailAgainstParent(const ParentTitle& parent, std::string_view title) {
  std::string_view t = Trim(title);
  if (t.empty() || !parent.Usable) return std::string(t);
  std::string key = NormalizeTitleKey(t);
  if (!key.empty() && !parent.Key.empty() && key.starts_with(parent.Key) && key.size() > parent.Key.size()) {
    // The keys can agree where the spellings differ, for instance in case. Then no prefix can be
    // cut, and the whole title has to pass as packaging.
    std::string_view rest = t.starts_with(parent.Title) ? t.substr(parent.Title.size()) : t;
    if (!Trim(rest).empty() && IsWeakPackagingSuffix(Trim(rest))) return parent.Title;
  }
  std::array<std::string_view, 1> g;
  // "英雄1080p" under the parent "英雄 导演版" gives "英雄", since "英雄导演版" contains it. Without such a
  // match the resolution stays on the title.
  if (Patterns().attached_resolution_tail.Find(t, g)) {
    std::string s(Trim(g[0]));
    if (!s.empty() && parent_title_cc::WithoutBlanksLower(parent.Title).find(parent_title_cc::WithoutBlanksLower(s)) !=
                          std::string::npos) {
      return s;
    }
  }
  return std::string(t);
}

std::string NormalizeParentDisplayTitle(const ParentTitle& parent, std::string_view title) {
  std::string_view t = Trim(title);
  if (t.empty() || parent.Title.empty() || t == parent.Title) return std::string(t);
  // Both case tests are needed: "the film" takes the spelling of "The Film" when their keys are
  // equal, but a title with any capital of its own is kept.
  if (NormalizeTitleKey(t) == parent.Key && Lower(t) == t && Lower(parent.Title) != parent.Title) return parent.Title;
  return std::string(t);
}

}  // namespace medianame::candidate
