/*
 * Maintains the per-segment mirrors of a parse. NewParseContext makes one SegmentParse per
 * segment; the recording methods then write to these mirrors and leave the context-wide evidence,
 * mask and candidate lists untouched. Alongside the entries they keep derived lookup data: rule
 * names, masked tokens and chains of evidence by start token. The read accessors return
 * references, with a shared empty object for an index outside.
 */
#include "medianame/model/parse_context.h"

#include <algorithm>
#include <utility>

namespace medianame::model {
namespace {
namespace parse_context_cc {

// Stores a view and not a copy, so the name must outlive the parse, as static rule names do.
void NoteRule(SegmentParse& parse, std::string_view rule) {
  if (rule.empty()) return;
  if (std::find(parse.MatchedRules.begin(), parse.MatchedRules.end(), rule) != parse.MatchedRules.end()) return;
  parse.MatchedRules.emplace_back(rule);
}

}  // namespace parse_context_cc
}  // namespace

void ParseContext::RecordEvidence(const model::Evidence& ev) {
  if (ev.Segment < 0 || ev.Segment >= static_cast<int>(SegmentParses.size())) return;
  SegmentParse& parse = SegmentParses[ev.Segment];
  parse.Evidence.push_back(ev);
  parse_context_cc::NoteRule(parse, ev.Rule);
  if (std::find(parse.EvidenceRules.begin(), parse.EvidenceRules.end(), ev.Rule) == parse.EvidenceRules.end()) {
    parse.EvidenceRules.push_back(ev.Rule);
  }
  // Evidence is chained per start token, newest first. If entries 0 and 2 both start at token 5,
  // recording 2 sets LastEvidenceAt[5] to 2 and EarlierEvidenceAt[2] to 0, so AnyEvidenceAt visits
  // 2, then 0, and stops at -1. The push happens even for a negative start, to keep this list as
  // long as Evidence.
  parse.EarlierEvidenceAt.push_back(-1);
  if (ev.TokenStart >= 0) {
    if (static_cast<int>(parse.LastEvidenceAt.size()) <= ev.TokenStart) {
      parse.LastEvidenceAt.resize(ev.TokenStart + 1, -1);
    }
    parse.EarlierEvidenceAt.back() =
        std::exchange(parse.LastEvidenceAt[ev.TokenStart], static_cast<int>(parse.Evidence.size()) - 1);
  }
}

void ParseContext::RecordMask(const Mask& m) {
  if (m.Segment < 0 || m.Segment >= static_cast<int>(SegmentParses.size())) return;
  SegmentParse& parse = SegmentParses[m.Segment];
  parse.Masks.push_back(m);
  parse_context_cc::NoteRule(parse, m.Rule);
  int end = std::max(m.End, 0);
  // A mask may reach past the known tokens; the places added start unmasked, and a negative start
  // is clipped to 0.
  if (static_cast<int>(parse.Masked.size()) < end) parse.Masked.resize(end, false);
  for (int t = std::max(m.Start, 0); t < end; ++t) parse.Masked[t] = true;
}

void ParseContext::SetSegmentTitleRuns(int index, std::vector<TitleRun> runs, std::string_view rule) {
  if (index < 0 || index >= static_cast<int>(SegmentParses.size())) return;
  SegmentParse& parse = SegmentParses[index];
  parse.TitleKindRuns.clear();
  for (const TitleRun& run : runs) {
    if (run.Kind == "title") parse.TitleKindRuns.push_back(run);
  }
  // This must follow the loop, since the move takes away the runs it reads.
  parse.TitleRuns = std::move(runs);
  parse_context_cc::NoteRule(parse, rule);
}

// Rebuilds the copies from scratch, so it can be called again after the candidates change.
// MatchedRules is only added to, so rules of candidates since dropped stay noted.
void ParseContext::SyncSegmentCandidates() {
  for (SegmentParse& parse : SegmentParses) parse.Candidates.clear();
  for (const TitleCandidate& c : Candidates) {
    if (c.Segment < 0 || c.Segment >= static_cast<int>(SegmentParses.size())) continue;
    SegmentParses[c.Segment].Candidates.push_back(c);
    parse_context_cc::NoteRule(SegmentParses[c.Segment], c.Rule);
  }
}

void ParseContext::AddComposeReason(std::string_view rule, std::string_view message) {
  if (rule.empty()) return;
  ComposeReasons.push_back(Reason{std::string(rule), std::string(message)});
}

const Leading& ParseContext::SegmentLeading(int index) const {
  static const Leading* none = new Leading;
  if (index < 0 || index >= static_cast<int>(SegmentParses.size())) return *none;
  return SegmentParses[index].Leading;
}

const std::vector<Block>& ParseContext::SegmentBlocks(int index) const {
  static const std::vector<Block>* none = new std::vector<Block>;
  if (index < 0 || index >= static_cast<int>(SegmentParses.size())) return *none;
  return SegmentParses[index].Blocks;
}

const std::set<int>& ParseContext::SegmentMetadataTokens(int index) const {
  static const std::set<int>* none = new std::set<int>;
  if (index < 0 || index >= static_cast<int>(SegmentParses.size())) return *none;
  return SegmentParses[index].MetadataTokens;
}

std::vector<SegmentParse> NewSegmentParses(size_t n) { return std::vector<SegmentParse>(n); }

ParseContext NewParseContext(std::string input, std::vector<Segment> segments, int current_year) {
  ParseContext ctx;
  ctx.Input = std::move(input);
  ctx.Segments = std::move(segments);
  // Sized from ctx.Segments because `segments` has just been moved from.
  ctx.SegmentParses = NewSegmentParses(ctx.Segments.size());
  // Rules record about one finding and one mask per token; room for them
  // up front saves the lists' regrowth.
  size_t tokens = 0;
  for (const Segment& seg : ctx.Segments) tokens += seg.Tokens.size();
  ctx.Evidence.reserve(tokens);
  ctx.Masks.reserve(tokens);
  for (size_t i = 0; i < ctx.Segments.size(); ++i) {
    const Segment& seg = ctx.Segments[i];
    SegmentParse& parse = ctx.SegmentParses[i];
    parse.Evidence.reserve(seg.Tokens.size());
    parse.EarlierEvidenceAt.reserve(seg.Tokens.size());
    parse.Masks.reserve(seg.Tokens.size());
    parse.Masked.assign(seg.Tokens.size(), false);
    parse.LastEvidenceAt.assign(seg.Tokens.size(), -1);
    // A segment meets a handful of rules; room for them saves the regrowth.
    parse.MatchedRules.reserve(16);
    parse.EvidenceRules.reserve(8);
  }
  ctx.CurrentYear = current_year;
  return ctx;
}

}  // namespace medianame::model
