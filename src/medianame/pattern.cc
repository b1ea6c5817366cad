#include "medianame/pattern.h"

#include <re2/filtered_re2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "medianame/chars.h"

namespace medianame {
namespace {
namespace pattern_cc {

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

// The atom is found by an ASCII case-blind search exactly where RE2's
// prefilter would find it in the lowered text: its letters are ASCII, and
// any other character is one without case (CJK, kana, Hangul, full-width
// signs before the full-width capitals).
bool PlainCaseAtom(std::string_view atom) {
  for (size_t pos = 0; pos < atom.size();) {
    unsigned char lead = static_cast<unsigned char>(atom[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    if (lead < 0xE0 || lead > 0xEF || pos + 2 >= atom.size()) return false;
    char32_t cp = ((lead & 0x0F) << 12) | ((static_cast<unsigned char>(atom[pos + 1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(atom[pos + 2]) & 0x3F);
    bool caseless = (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
                    (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF20);
    if (!caseless) return false;
    pos += 3;
  }
  return true;
}

// The atoms of which every match of the pattern holds one, or none when the
// prefilter cannot tell (a match may hold no atom) or an atom has case
// beyond ASCII.
std::vector<std::string> RequiredAtoms(std::string_view pattern) {
  re2::FilteredRE2 filter(1);
  int id = 0;
  if (filter.Add(re2::StringPiece(pattern.data(), pattern.size()), PatternOptions(), &id) != RE2::NoError) return {};
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::vector<int> open;
  filter.AllPotentials({}, &open);
  if (!open.empty() || atoms.empty()) return {};
  for (const std::string& atom : atoms) {
    if (atom.empty() || !PlainCaseAtom(atom)) return {};
  }
  return atoms;
}

}  // namespace pattern_cc
}  // namespace

Pattern::Pattern(std::string_view pattern)
    : re_(re2::StringPiece(pattern.data(), pattern.size()), pattern_cc::PatternOptions()) {
  if (!re_.ok()) {
    std::fprintf(stderr, "medianame: pattern %s does not compile: %s\n", re_.pattern().c_str(), re_.error().c_str());
    std::abort();
  }
  std::string min;
  std::string max;
  if (pattern_cc::AnchoredAtStart(pattern) && re_.PossibleMatchRange(&min, &max, 8) && !min.empty() && !max.empty()) {
    floor_ = std::move(min);
    first_ceiling_ = static_cast<unsigned char>(max[0]);
  }
  atoms_ = pattern_cc::RequiredAtoms(pattern);
  // The table counts atoms in a byte.
  if (atoms_.size() >= kLetThrough) atoms_.clear();
  std::sort(atoms_.begin(), atoms_.end());
  for (size_t k = atoms_.size(); k-- > 0;) {
    const unsigned char lead = static_cast<unsigned char>(atoms_[k][0]);
    const unsigned char mark = atoms_[k].size() == 1 ? kLetThrough : static_cast<unsigned char>(k + 1);
    for (unsigned char b : {lead, static_cast<unsigned char>(lead >= 'a' && lead <= 'z' ? lead - 'a' + 'A' : lead)}) {
      if (atom_lead_[b] != kLetThrough) atom_lead_[b] = mark;
    }
  }
  // U+0100..U+017F and U+2000..U+2FFF hold the characters that lower or fold
  // onto ASCII letters (U+0130 to i, U+017F to s, U+212A to k).
  for (unsigned char b : {0xC4, 0xC5, 0xE2}) atom_lead_[b] = kLetThrough;
}

bool Pattern::MayHoldAtom(std::string_view text) const {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char mark = atom_lead_[static_cast<unsigned char>(text[i])];
    if (mark == kNoAtom) continue;
    if (mark == kLetThrough) return true;
    const char lead = AsciiLower(text[i]);
    for (size_t k = mark - 1; k < atoms_.size() && atoms_[k][0] == lead; ++k) {
      const std::string& atom = atoms_[k];
      if (atom.size() > text.size() - i) continue;
      size_t n = 1;
      while (n < atom.size() && AsciiLower(text[i + n]) == atom[n]) ++n;
      if (n == atom.size()) return true;
    }
  }
  return false;
}

bool Pattern::Test(std::string_view text) const {
  if (!MayMatch(text)) return false;
  return re_.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

bool Pattern::TestWhole(std::string_view text) const {
  if (!atoms_.empty() && !MayHoldAtom(text)) return false;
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
