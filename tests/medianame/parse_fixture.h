#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "medianame/brackets/blocks.h"
#include "medianame/model/parse_context.h"
#include "medianame/parser.h"
#include "medianame/pathsplit/split.h"
#include "medianame/rules/registry.h"
#include "util/utf8.h"

namespace medianame::testing {

// The year the examples of these tests assume.
inline constexpr int kTestYear = 2026;

// Parses at a fixed date in 2026, the year the examples assume.
inline Result ParseAt2026(std::string_view path, std::vector<ParseOption> options = {}) {
  options.insert(options.begin(), [](Options& o) {
    o.Now = [] { return std::chrono::system_clock::from_time_t(1780000000); };  // 2026-05-28
  });
  util::Result<Result> r = Parse(path, options);
  EXPECT_TRUE(r.has_value()) << path;
  return r.value_or(Result{});
}

// A context for a path, split and ready for the rules (year 2026).
inline model::ParseContext ContextFor(std::string_view path) {
  std::string clean = util::SanitizeUtf8(path);
  model::ParseContext ctx = model::NewParseContext(std::string(path), pathsplit::Split(clean), kTestYear);
  brackets::FindSegmentBlocks(ctx);
  return ctx;
}

// The context after the default rules ran over it.
inline model::ParseContext RunRules(std::string_view path, std::vector<std::string> noise_words = {}) {
  model::ParseContext ctx = ContextFor(path);
  rules::DefaultRegistry(std::move(noise_words)).Apply(ctx);
  return ctx;
}

// "kind value int [start,end) rule strength" of one evidence ("seg N " in
// front when it is not segment 0 of a one-segment path).
inline std::string Describe(const model::Evidence& ev) {
  return std::string(model::EvidenceKindName(ev.Kind)) + " " + ev.Value + " " + std::to_string(ev.IntValue) + " [" +
         std::to_string(ev.TokenStart) + "," + std::to_string(ev.TokenEnd) + ") " + std::string(ev.Rule) + " " +
         std::to_string(ev.Strength);
}

// Every evidence of one segment, in order.
inline std::vector<std::string> SegmentEvidence(const model::ParseContext& ctx, int segment) {
  std::vector<std::string> out;
  for (const model::Evidence& ev : ctx.Evidence) {
    if (ev.Segment == segment) out.push_back(Describe(ev));
  }
  return out;
}

// Every evidence of the last segment.
inline std::vector<std::string> FileEvidence(const model::ParseContext& ctx) {
  return SegmentEvidence(ctx, static_cast<int>(ctx.Segments.size()) - 1);
}

// "[start,end) rule" of every mask of one segment.
inline std::vector<std::string> SegmentMasks(const model::ParseContext& ctx, int segment) {
  std::vector<std::string> out;
  for (const model::Mask& m : ctx.Masks) {
    if (m.Segment == segment)
      out.push_back("[" + std::to_string(m.Start) + "," + std::to_string(m.End) + ") " + std::string(m.Rule));
  }
  return out;
}

inline std::vector<std::string> TokenTexts(const model::Segment& seg) {
  std::vector<std::string> out;
  for (const model::Token& t : seg.Tokens) out.push_back(t.Text);
  return out;
}

}  // namespace medianame::testing
