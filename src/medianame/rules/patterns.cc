/*
 * Turns word lists into case-insensitive patterns anchored at the start, and hands out the one
 * shared pattern set, whose members are built from them on first use.
 */
#include "medianame/rules/patterns.h"

#include <re2/re2.h>

namespace medianame::rules {
namespace {
namespace patterns_cc {

// "(?i)^(?:w1|w2|...", the group left open.
std::string OpenWordGroup(std::span<const std::string_view> words) {
  std::string out = "(?i)^(?:";
  for (std::string_view w : words) {
    // The opening ends in ':', so the first word gets no bar before it: op and ed give
    // "(?i)^(?:op|ed".
    if (out.back() != ':') out.push_back('|');
    out += RE2::QuoteMeta(re2::StringPiece(w.data(), w.size()));
  }
  return out;
}

}  // namespace patterns_cc
}  // namespace

std::string WholeWords(std::span<const std::string_view> words, std::string_view forms) {
  std::string out = patterns_cc::OpenWordGroup(words);
  if (!forms.empty()) out.append("|").append(forms);
  return out + ")$";
}

std::string WordsThen(std::span<const std::string_view> words, std::string_view rest) {
  return patterns_cc::OpenWordGroup(words).append(")").append(rest);
}

const RulePatterns& Patterns() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static const RulePatterns* patterns = new RulePatterns;
  return *patterns;
}

}  // namespace medianame::rules
