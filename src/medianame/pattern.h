#pragma once

#include <re2/re2.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace medianame {

// A fixed RE2 pattern of the parser, compiled once by the table that owns it.
// A pattern that does not compile is a programming error and ends the process.
class Pattern {
 public:
  explicit Pattern(std::string_view pattern);
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The pattern matches somewhere in the text (its anchors decide the rest).
  bool Test(std::string_view text) const;
  // The whole text is one match.
  bool TestWhole(std::string_view text) const;

  // As Test; on success groups[k] holds capture k+1, empty when the group did
  // not take part.
  template <size_t N>
  bool Find(std::string_view text, std::array<std::string_view, N>& groups) const {
    return FindGroups(text, groups.data(), static_cast<int>(N));
  }

  // Removes every match from the text.
  void RemoveAll(std::string* text) const;
  // Replaces every match by the rewrite (\1 names a group).
  void ReplaceAll(std::string* text, std::string_view rewrite) const;

  const RE2& re() const { return re_; }

 private:
  bool FindGroups(std::string_view text, std::string_view* groups, int n) const;
  // False when no match can exist: a pattern anchored at the start only
  // matches a text at or above the least string it matches, whose first byte
  // is at most the first byte of the greatest. Most parser patterns are
  // anchored words or numbers, and this rules out most texts without a run
  // of the automaton.
  bool MayMatch(std::string_view text) const {
    return (floor_.empty() || (text >= floor_ && static_cast<unsigned char>(text[0]) <= first_ceiling_)) &&
           (atoms_.empty() || MayHoldAtom(text));
  }
  // False when the text holds none of the atoms: literal strings, worked out
  // by RE2's prefilter, of which every match holds at least one. Atoms are
  // kept only when their case is plain ASCII (or caseless CJK), so that an
  // ASCII case-blind search finds them; a text with a character that folds
  // onto ASCII is let through.
  bool MayHoldAtom(std::string_view text) const;

  RE2 re_;
  std::string floor_;
  unsigned char first_ceiling_ = 0xFF;
  // Sorted by first byte. Per byte, in either ASCII case: kNoAtom, kLetThrough
  // (a one-byte atom, or the lead byte of a character that may fold onto
  // ASCII) or 1 + the index of the first atom that opens with it.
  std::vector<std::string> atoms_;
  static constexpr unsigned char kNoAtom = 0;
  static constexpr unsigned char kLetThrough = 0xFF;
  std::array<unsigned char, 256> atom_lead_{};
};

// The alternation of the patterns: it matches a text where any of them does,
// so that one test rules out a text none of them matches.
std::string AnyOf(std::initializer_list<const Pattern*> patterns);

}  // namespace medianame
