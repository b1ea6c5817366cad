/*
 * Copies a parse context into a separate record, joining each segment with the parse result stored
 * at the position that its Index names.
 */
#include "medianame/trace.h"

namespace medianame {

Trace FromTrace(const model::ParseContext& ctx) {
  Trace trace;
  trace.Input = ctx.Input;
  for (const model::Segment& seg : ctx.Segments) {
    TraceSegment out{seg.Index, seg.Raw, seg.Stem, seg.IsFile, seg.Tokens, {}, {}, {}, {}, {}};
    // Index, not the loop's own count, selects the entry in SegmentParses; a segment without an
    // entry there keeps its five parse lists empty.
    if (seg.Index >= 0 && seg.Index < static_cast<int>(ctx.SegmentParses.size())) {
      const model::SegmentParse& parse = ctx.SegmentParses[seg.Index];
      out.Evidence = parse.Evidence;
      out.Masks = parse.Masks;
      out.TitleRuns = parse.TitleRuns;
      out.Candidates = parse.Candidates;
      out.MatchedRules.assign(parse.MatchedRules.begin(), parse.MatchedRules.end());
    }
    trace.Segments.push_back(std::move(out));
  }
  trace.Evidence = ctx.Evidence;
  trace.Masks = ctx.Masks;
  trace.Candidates = ctx.Candidates;
  trace.ComposeReasons = ctx.ComposeReasons;
  trace.DecisionReasons = ctx.DecisionReasons;
  return trace;
}

}  // namespace medianame
