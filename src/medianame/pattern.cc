#include "medianame/pattern.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace medianame {
namespace {

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// Every match of the pattern opens at the start of the text: after leading
// flag groups such as "(?i)" it opens with '^' and has no alternative outside
// a group. Under "(?m)" a '^' also opens each line, so that flag ends the
// search.
bool AnchoredAtStart(std::string_view pattern) {
  while (pattern.starts_with("(?")) {
    size_t close = pattern.find_first_not_of("isU-", 2);
    if (close == 2 || close == std::string_view::npos || pattern[close] != ')') break;
    pattern.remove_prefix(close + 1);
  }
  if (!pattern.starts_with('^')) return false;
  int depth = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      // A class may open with ']' or "^]", which do not close it.
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') j += pattern[j] == '\\' ? 2 : 1;
      i = j;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

Pattern::Pattern(std::string_view pattern) : re_(re2::StringPiece(pattern.data(), pattern.size()), PatternOptions()) {
  if (!re_.ok()) {
    std::fprintf(stderr, "medianame: pattern %s does not compile: %s\n", re_.pattern().c_str(), re_.error().c_str());
    std::abort();
  }
  std::string min;
  std::string max;
  if (AnchoredAtStart(pattern) && re_.PossibleMatchRange(&min, &max, 8) && !min.empty() && !max.empty()) {
    floor_ = std::move(min);
    first_ceiling_ = static_cast<unsigned char>(max[0]);
  }
}

bool Pattern::Test(std::string_view text) const {
  if (!MayMatch(text)) return false;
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
