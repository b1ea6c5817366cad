#include "medianame/pattern.h"

#include <cstdio>
#include <cstdlib>

namespace medianame {
namespace {

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

}  // namespace

Pattern::Pattern(std::string_view pattern) : re_(re2::StringPiece(pattern.data(), pattern.size()), PatternOptions()) {
  if (!re_.ok()) {
    std::fprintf(stderr, "medianame: pattern %s does not compile: %s\n", re_.pattern().c_str(), re_.error().c_str());
    std::abort();
  }
}

bool Pattern::Test(std::string_view text) const {
  return re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

bool Pattern::TestWhole(std::string_view text) const {
  return re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_BOTH, nullptr, 0);
}

bool Pattern::FindGroups(std::string_view text, std::string_view* groups, int n) const {
  // A plain match runs on the fast automaton; most texts fail here, before
  // the slower search that extracts groups.
  if (!Test(text)) return false;
  std::array<re2::StringPiece, 10> sub;
  int count = n + 1 < static_cast<int>(sub.size()) ? n + 1 : static_cast<int>(sub.size());
  if (!re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, sub.data(), count)) {
    return false;
  }
  for (int k = 0; k < n; ++k) {
    groups[k] = k + 1 < count && sub[k + 1].data() != nullptr ? std::string_view(sub[k + 1].data(), sub[k + 1].size())
                                                              : std::string_view();
  }
  return true;
}

// As in FindGroups, the plain match rules out most texts before the slower
// search of the replacement.
std::string AnyOf(std::initializer_list<const Pattern*> patterns) {
  std::string any;
  for (const Pattern* p : patterns) {
    if (!any.empty()) any.push_back('|');
    any += "(?:" + p->re().pattern() + ")";
  }
  return any;
}

void Pattern::RemoveAll(std::string* text) const {
  if (Test(*text)) RE2::GlobalReplace(text, re_, "");
}

void Pattern::ReplaceAll(std::string* text, std::string_view rewrite) const {
  if (Test(*text)) RE2::GlobalReplace(text, re_, re2::StringPiece(rewrite.data(), rewrite.size()));
}

}  // namespace medianame
