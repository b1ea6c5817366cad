#include "medianame/rules/word_classes.h"

#include <re2/set.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "medianame/chars.h"
#include "medianame/rules/patterns.h"

namespace medianame::rules {
namespace {

// The set's pattern k is the class of bit k.
const RE2::Set& ClassSet() {
  static const RE2::Set* set = [] {
    const RulePatterns& p = Patterns();
    RE2::Options options;
    options.set_log_errors(false);
    auto* s = new RE2::Set(options, RE2::ANCHOR_BOTH);
    for (const Pattern* member : {&p.resolution_word, &p.source_word, &p.codec_word, &p.audio_word, &p.container_word,
                                  &p.numbered_special, &p.extra_kind, &p.opening_ending, &p.course_part}) {
      std::string error;
      if (s->Add(member->re().pattern(), &error) < 0) {
        std::fprintf(stderr, "medianame: word class %s: %s\n", member->re().pattern().c_str(), error.c_str());
        std::abort();
      }
    }
    if (!s->Compile()) std::abort();
    return s;
  }();
  return *set;
}

uint32_t ClassesOf(std::string_view text) {
  thread_local std::vector<int> matched;
  // Every class word holds something other than an ASCII digit (a letter,
  // the dot of 5.1 or a CJK word): years and episode numbers need no search.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  const re2::StringPiece piece(text.data(), text.size());
  // Most tokens are in no class; asking only whether one matches needs no
  // list of matches, which the set allocates afresh on every call.
  if (!ClassSet().Match(piece, nullptr) || !ClassSet().Match(piece, &matched)) return 0;
  uint32_t classes = 0;
  for (int k : matched) classes |= 1u << k;
  return classes;
}

}  // namespace

const std::vector<uint32_t>& TokenWordClasses(model::ParseContext& ctx, const model::Segment& seg) {
  // A segment without a mirror gets a scratch list, good until the next call.
  thread_local std::vector<uint32_t> scratch;
  const bool mirrored = seg.Index >= 0 && seg.Index < static_cast<int>(ctx.SegmentParses.size());
  std::vector<uint32_t>& classes = mirrored ? ctx.SegmentParses[seg.Index].WordClasses : scratch;
  if (!mirrored) scratch.clear();
  if (classes.size() != seg.Tokens.size()) {
    classes.clear();
    classes.reserve(seg.Tokens.size());
    for (const model::Token& token : seg.Tokens) classes.push_back(ClassesOf(Trim(token.Text)));
  }
  return classes;
}

}  // namespace medianame::rules
