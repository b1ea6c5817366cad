#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/model/block.h"
#include "medianame/model/evidence.h"
#include "medianame/model/title.h"
#include "medianame/model/token.h"

namespace medianame::model {

// The per-segment mirror of the context-wide lists. MatchedRules holds each
// rule name that touched the segment once, in order of first use.
struct SegmentParse {
  std::vector<model::Evidence> Evidence;
  std::vector<Mask> Masks;
  std::vector<TitleRun> TitleRuns;
  // The runs of TitleRuns of kind "title", in order (kept by
  // SetSegmentTitleRuns).
  std::vector<TitleRun> TitleKindRuns;
  std::vector<TitleCandidate> Candidates;
  std::vector<std::string_view> MatchedRules;
  // The segment's blocks and leading blocks, worked out once when the
  // context is made (brackets::FindSegmentBlocks).
  std::vector<Block> Blocks;
  model::Leading Leading;
  // Indices of the tokens inside metadata blocks (no noise words).
  std::set<int> MetadataTokens;
  // Per token, the index into Evidence of the latest evidence starting
  // there (-1: none); per evidence, the one recorded before it at the same
  // token (-1: none); and each evidence rule name once. Kept by
  // RecordEvidence, read by AnyEvidenceAt.
  std::vector<int> LastEvidenceAt;
  std::vector<int> EarlierEvidenceAt;
  std::vector<std::string_view> EvidenceRules;
  // Per token, whether any mask covers it (kept by RecordMask).
  std::vector<bool> Masked;
  // Per token, the rules' word classes (see rules::TokenWordClasses).
  std::vector<uint32_t> WordClasses;

  // Whether f holds for an evidence starting at token t.
  template <typename F>
  bool AnyEvidenceAt(int t, F f) const {
    if (t < 0 || t >= static_cast<int>(LastEvidenceAt.size())) return false;
    for (int k = LastEvidenceAt[t]; k >= 0; k = EarlierEvidenceAt[k]) {
      if (f(Evidence[k])) return true;
    }
    return false;
  }
};

// The working record of one parse, shared by every stage and dropped when
// the parse returns. Lists keep the order in which entries were added.
struct ParseContext {
  std::string Input;
  std::vector<Segment> Segments;
  std::vector<SegmentParse> SegmentParses;
  std::vector<model::Evidence> Evidence;
  std::vector<Mask> Masks;
  std::vector<TitleCandidate> Candidates;
  std::vector<Reason> ComposeReasons;
  std::vector<Reason> DecisionReasons;
  // The calendar year the parse runs in; it bounds plausible years.
  int CurrentYear = 0;
  // Whether the parse is traced: only a trace reads each segment's copy of
  // its candidates and the decision's reasons (candidate::Build, Decide).
  bool Traced = false;

  // Mirror updates; each does nothing for a segment outside SegmentParses.
  void RecordEvidence(const model::Evidence& ev);
  void RecordMask(const Mask& m);
  void SetSegmentTitleRuns(int index, std::vector<TitleRun> runs, std::string_view rule);
  void SyncSegmentCandidates();
  void AddComposeReason(std::string_view rule, std::string_view message);
  // The leading blocks of segment `index` (none for an index outside).
  const Leading& SegmentLeading(int index) const;
  const std::vector<Block>& SegmentBlocks(int index) const;
  const std::set<int>& SegmentMetadataTokens(int index) const;
};

std::vector<SegmentParse> NewSegmentParses(size_t n);

// A context for the given input and its segments, with one empty mirror per
// segment.
ParseContext NewParseContext(std::string input, std::vector<Segment> segments, int current_year);

}  // namespace medianame::model
