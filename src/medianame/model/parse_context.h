#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/brackets/blocks.h"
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
  // context is made.
  std::vector<brackets::Block> Blocks;
  brackets::Leading Leading;
  // Indices of the tokens inside metadata blocks (no noise words).
  std::set<int> MetadataTokens;
  // Per token, the indexes into Evidence of the evidence starting there, and
  // each evidence rule name once (kept by RecordEvidence).
  std::vector<std::vector<int>> EvidenceAt;
  std::vector<std::string_view> EvidenceRules;
  // Per token, whether any mask covers it (kept by RecordMask).
  std::vector<bool> Masked;
  // Per token, the rules' word classes (see rules::TokenWordClasses).
  std::vector<uint32_t> WordClasses;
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

  // Mirror updates; each does nothing for a segment outside SegmentParses.
  void RecordEvidence(const model::Evidence& ev);
  void RecordMask(const Mask& m);
  void SetSegmentTitleRuns(int index, std::vector<TitleRun> runs, std::string_view rule);
  void SyncSegmentCandidates();
  void AddComposeReason(std::string_view rule, std::string_view message);
  // The leading blocks of segment `index` (none for an index outside).
  const brackets::Leading& SegmentLeading(int index) const;
  const std::vector<brackets::Block>& SegmentBlocks(int index) const;
  const std::set<int>& SegmentMetadataTokens(int index) const;
};

std::vector<SegmentParse> NewSegmentParses(size_t n);

// A context for the given input and its segments, with one empty mirror per
// segment.
ParseContext NewParseContext(std::string input, std::vector<Segment> segments, int current_year);

}  // namespace medianame::model
