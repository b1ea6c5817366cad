/*
 * Turns the sorted title candidates into the ordered list of strings to search for.
 * BuildSearchTitles takes each candidate through cleaning, the Han and Hangul split, the skip
 * test, number stripping and the mixed-script split; the split and the number branches each end
 * the work on a candidate when they apply. Results gather in a TitleList and finish in
 * DedupeStrings, where the first spelling of a title wins, so the order of the Add calls is the
 * search order. The two later steps put further titles in front of a finished list and
 * de-duplicate again.
 */
#include "medianame/postprocess/search_titles.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "medianame/chars.h"
#include "medianame/postprocess/clean_title.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/postprocess/scripts.h"
#include "medianame/postprocess/title_cleaner.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"
#include "util/utf8.h"

namespace medianame::postprocess {

using model::TitleCandidate;

namespace {
namespace search_titles_cc {

std::string WithoutBlanks(std::string_view text) { return util::ReplaceAll(text, " ", ""); }

// Collects titles in search order. Add trims and drops blank input, while AppendDirect stores the
// string as given, even an empty one, so a list filled through it has to pass DedupeStrings.
class TitleList {
 public:
  void Add(std::string_view t) {
    std::string_view v = Trim(t);
    if (!v.empty()) list_.emplace_back(v);
  }
  void AppendDirect(std::string t) { list_.push_back(std::move(t)); }
  // The key must match an alias entry exactly, case and blanks included; an unknown key adds
  // nothing.
  void AppendAliases(const AliasMap& aliases, const std::string& key, TitleCleaner& cleaner) {
    auto it = aliases.find(key);
    if (it == aliases.end()) return;
    for (const std::string& alias : it->second) AppendDirect(cleaner.Clean(alias));
  }
  std::vector<std::string>& list() { return list_; }

 private:
  std::vector<std::string> list_;
};

struct HanHangul {
  std::string Han;
  std::string Hangul;
  // 0 means no number was split off, since only 1 to 20 is accepted.
  int Number = 0;
};

bool HasHangul(std::string_view t) {
  // Hangul lies at U+1100 and beyond, whose UTF-8 opens with 0xE1 or above.
  if (std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE1; })) return false;
  bool found = false;
  util::ForEachRune(t, [&](char32_t cp, size_t, size_t) { found = found || IsHangulRune(cp); });
  return found;
}

// Both parts are empty for a title without Hangul.
HanHangul SplitHanHangulTitle(std::string_view t) {
  HanHangul out;
  if (!HasHangul(t)) return out;
  std::vector<std::string_view> fields = util::Fields(t);
  std::string text(t);
  int n = 0;
  // A number counts only behind another field and from 1 to 20. "기생충 寄生虫 2" gives Number 2, Hangul
  // 기생충 and Han 寄生虫; a last field "2049" stays in the text and is then dropped by the loop below.
  if (fields.size() >= 2 && ParseWhole(fields.back(), &n) && n >= 1 && n <= 20) {
    out.Number = n;
    fields.pop_back();
    // The fields are views into t, not into text, so text can be overwritten here.
    text = util::Join(std::vector<std::string>(fields.begin(), fields.end()), " ");
  }
  std::string han, hangul;
  util::ForEachRune(text, [&](char32_t cp, size_t, size_t) {
    // Runes that are neither Han, Hangul nor white space, such as Latin letters, digits and
    // punctuation, go to neither part.
    if (IsHanRune(cp)) {
      util::AppendRune(han, cp);
    } else if (IsHangulRune(cp)) {
      util::AppendRune(hangul, cp);
    } else if (util::IsSpace(cp)) {
      // A blank goes only to a part that has already begun; the final trim removes the one left at
      // its end.
      if (!han.empty()) han.push_back(' ');
      if (!hangul.empty()) hangul.push_back(' ');
    }
  });
  out.Han = std::string(Trim(han));
  out.Hangul = std::string(Trim(hangul));
  return out;
}

// Fields joined by single blanks, lower-cased, with a blank on each side, so
// that containment goes by whole words.
std::string NormalizedWords(std::string_view text) {
  std::string joined;
  for (std::string_view field : util::Fields(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(field);
  }
  std::string words = " ";
  words += Lower(joined);
  words += ' ';
  return words;
}

// True when a contains b as a run of whole words and is not the same title: "Dragon Ball Super" is
// longer than "dragon ball", but "Dragon Balls" is not. An empty b normalizes to two blanks, which
// are never found in a, so the result is false.
bool IsLongerForeignVariant(std::string_view a, std::string_view b) {
  std::string na = NormalizedWords(a);
  std::string nb = NormalizedWords(b);
  return na != nb && na.find(nb) != std::string::npos;
}

// Plain containment with blanks ignored, so the shorter title may sit anywhere in the longer one.
// An empty shorter would be found in any non-empty title; the callers pass a non-empty one.
bool IsLongerLocalVariant(std::string_view longer, std::string_view shorter) {
  std::string l = WithoutBlanks(longer);
  std::string s = WithoutBlanks(shorter);
  return l != s && l.find(s) != std::string::npos;
}

bool HasSeriesVersionNoise(std::string_view t) { return Patterns().series_version_noise.Test(Trim(t)); }

// Builds a key for comparing a file title with a folder title: version noise out, tokens joined by
// single blanks, one closing number dropped, lower case. Both sides must go through it for the
// comparison to mean anything.
std::string ComparableSuppressedEpisodeTitle(std::string_view t) {
  std::string x(t);
  // Noise becomes a blank rather than nothing, so the words on either side do not run together.
  Patterns().series_version_noise.ReplaceAll(&x, " ");
  std::vector<model::Token> tokens = tokenize::Tokenize(Trim(x));
  if (tokens.empty()) return "";
  // Only one token is dropped, and a title that is just a number ends up as "".
  if (IsStandaloneNumericToken(tokens.back().Text)) tokens.pop_back();
  std::string joined;
  for (const model::Token& token : tokens) {
    std::string_view v = Trim(token.Text);
    if (v.empty()) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined.append(v);
  }
  return Lower(CompactCJKSpaces(joined));
}

// In this case a primary file title stays although a sibling's local part is longer. The caller
// applies it only to its two local-variant rules, not to the foreign and mixed ones.
bool IsPrimaryEpisodeAliasSuppressionCase(const TitleCandidate& c, const TitleCandidate& o, std::string_view ot) {
  return c.Role == "primary" && c.Source == "file" && o.Source == "file" && c.Segment == o.Segment &&
         Patterns().trailing_digits.Test(Trim(ot));
}

// A sibling has the same source and segment. One Latin character in its cleaned title is enough,
// so mixed titles count as well.
bool HasForeignOrMixedSiblingCandidate(const std::vector<TitleCandidate>& candidates, size_t i, TitleCleaner& cleaner) {
  const TitleCandidate& c = candidates[i];
  for (size_t j = 0; j < candidates.size(); ++j) {
    const TitleCandidate& o = candidates[j];
    if (j == i || o.Source != c.Source || o.Segment != c.Segment) continue;
    if (HasLatin(cleaner.Clean(o.Value))) return true;
  }
  return false;
}

// Which scripts a title holds, from one scan for each.
struct Scripts {
  explicit Scripts(std::string_view text) : cjk(HasCJK(text)), latin(HasLatin(text)) {}
  // A text with neither script, such as "1917", answers false to Local, Foreign and Mixed alike.
  bool Local() const { return cjk && !latin; }
  bool Foreign() const { return latin && !cjk; }
  bool Mixed() const { return latin && cjk; }
  bool cjk;
  bool latin;
};

// Decides whether another candidate already covers t, the cleaned title of candidate i. Candidates
// before and after i are both consulted, and the first rule that holds settles it. A skipped title
// also loses its alias lookup in BuildSearchTitles.
bool ShouldSkipCandidateSearchTitle(const std::vector<TitleCandidate>& candidates, size_t i, const std::string& t,
                                    TitleCleaner& cleaner) {
  if (t.empty()) return false;
  const TitleCandidate& c = candidates[i];
  // Worked out when the first sibling asks.
  std::optional<Scripts> ts;
  for (size_t j = 0; j < candidates.size(); ++j) {
    if (j == i) continue;
    const TitleCandidate& o = candidates[j];
    const std::string& ot = cleaner.Clean(o.Value);
    // Across sources or segments only one rule applies: a file title with version noise gives way
    // to a parent or ancestor title with the same comparison key.
    if (o.Source != c.Source || o.Segment != c.Segment) {
      if (c.Source == "file" && (o.Source == "parent" || o.Source == "ancestor") && !ot.empty() &&
          HasSeriesVersionNoise(t) && ComparableSuppressedEpisodeTitle(t) == ComparableSuppressedEpisodeTitle(ot)) {
        return true;
      }
      continue;
    }
    // An equal title is no reason to skip, or two equal siblings could remove each other;
    // DedupeStrings keeps the first of them.
    if (ot.empty() || ot == t) continue;
    if (!ts) ts.emplace(t);
    const Scripts os(ot);
    const bool t_local = ts->Local();
    const bool ot_local = os.Local();
    if (t_local && ot_local && WithoutBlanks(t) == WithoutBlanks(ot) &&
        HasForeignOrMixedSiblingCandidate(candidates, i, cleaner)) {
      return true;
    }
    const bool exception = IsPrimaryEpisodeAliasSuppressionCase(c, o, ot);
    // With siblings 龙珠 and 龙珠超, 龙珠 is skipped, because the longer title contains it.
    if (t_local && ot_local && IsLongerLocalVariant(ot, t) && !exception) return true;
    // The same rule against the local part of a bilingual sibling.
    if (t_local && os.Mixed() && !exception) {
      std::string local(Trim(SplitMixedTitle(ot).Local));
      if (!local.empty() && IsLongerLocalVariant(local, t)) return true;
    }
    // "Dragon Ball" gives way to a sibling "Dragon Ball Super".
    if (ts->Foreign() && os.Foreign() && IsLongerForeignVariant(ot, t)) return true;
    if (ts->Mixed() && os.Mixed()) {
      MixedTitle mt = SplitMixedTitle(t);
      MixedTitle mo = SplitMixedTitle(ot);
      // Of two bilingual titles with the same local part, the one with the shorter foreign part
      // goes.
      if (WithoutBlanks(mt.Local) == WithoutBlanks(mo.Local) && IsLongerForeignVariant(mo.Foreign, mt.Foreign)) {
        return true;
      }
    }
    // A primary title is exempt here, so a Latin file title of that role survives beside a
    // bilingual sibling with a longer foreign part.
    if (c.Role != "primary" && ts->Foreign() && os.Mixed()) {
      std::string foreign(Trim(SplitMixedTitle(ot).Foreign));
      if (!foreign.empty() && IsLongerForeignVariant(foreign, t)) return true;
    }
  }
  return false;
}

// The single same-segment Latin sibling of a pure local primary file title t
// (a cleaned title, so trimmed), split as own.
std::pair<std::string, std::string> SiblingBilingualSearchTitle(const std::vector<TitleCandidate>& candidates, size_t i,
                                                                const std::string& t, const MixedTitle& own,
                                                                TitleCleaner& cleaner) {
  const TitleCandidate& c = candidates[i];
  if (c.Source != "file" || c.Role != "primary") return {};
  if (own.Local.empty() || !own.Foreign.empty()) return {};
  const TitleCandidate* sibling = nullptr;
  for (size_t j = 0; j < candidates.size(); ++j) {
    if (j == i || candidates[j].Source != c.Source || candidates[j].Segment != c.Segment) continue;
    // With two or more siblings there is no telling which one is the translation, so nothing is
    // paired.
    if (sibling != nullptr) return {};
    sibling = &candidates[j];
  }
  if (sibling == nullptr) return {};
  std::string value(Trim(sibling->Value));
  // The sibling must already be clean: if cleaning changes more than the outer blanks, it is not
  // used.
  if (value.empty() || Trim(cleaner.Clean(sibling->Value)) != value) return {};
  MixedTitle split = SplitMixedTitle(value);
  if (!split.Local.empty() || split.Foreign.empty()) return {};
  // For t 某剧 and sibling "Some Show" this gives "Some Show" and "某剧 Some Show".
  return {value, t + " " + value};
}

// A local title without blanks is shadowed when the same title with blanks stands later: 龙珠超
// before "龙珠 超". A spaced form standing earlier has no effect.
bool IsCompactCJKAliasShadowed(const std::vector<std::string>& list, size_t j) {
  std::string_view e = Trim(list[j]);
  if (!IsPureLocalTitle(e) || e.find(' ') != std::string_view::npos) return false;
  for (size_t k = j + 1; k < list.size(); ++k) {
    std::string_view later = Trim(list[k]);
    if (IsPureLocalTitle(later) && later.find(' ') != std::string_view::npos && WithoutBlanks(later) == e) return true;
  }
  return false;
}

std::vector<std::string> DropCompactCJKAliases(std::vector<std::string> list) {
  bool latin = false;
  for (const std::string& e : list) latin = latin || HasLatin(e);
  // Compact forms are dropped only when some title in the list has Latin characters; a purely
  // local list keeps both spellings.
  if (!latin) return list;
  size_t kept = 0;
  for (size_t j = 0; j < list.size(); ++j) {
    // The test reads only the entries from j on, which the kept ones before
    // have not moved onto.
    if (IsCompactCJKAliasShadowed(list, j)) continue;
    // The guard avoids moving a string onto itself.
    if (kept != j) list[kept] = std::move(list[j]);
    ++kept;
  }
  list.resize(kept);
  return list;
}

bool IsPlainLatinTitle(std::string_view t) { return HasLatin(t) && !HasCJK(t) && !IsAllCapsLatinTitle(t); }

// Works in two passes because the bare title may stand before the numbered one, as
// BuildSearchTitles adds them. "12 Monkeys" records "monkeys", and the second pass then removes
// "Monkeys".
std::vector<std::string> CompactNumericLatinAliases(std::vector<std::string> list) {
  if (list.size() < 2) return list;
  std::unordered_set<std::string> dropped;
  for (const std::string& t : list) {
    std::string s = StripLeadingNumber(t);
    if (!s.empty() && s != t && HasLatin(t) && !HasCJK(t) && !IsAllCapsLatinTitle(s)) {
      dropped.insert(Lower(Trim(s)));
    }
  }
  if (dropped.empty()) return list;
  std::vector<std::string> out;
  for (const std::string& t : list) {
    // The lookup ignores case, but an all-caps "MONKEYS" is kept because IsPlainLatinTitle refuses
    // it.
    if (dropped.count(Lower(Trim(t))) && IsPlainLatinTitle(t)) continue;
    out.push_back(t);
  }
  return out;
}

std::string YearSupplementSuffixSearchTitle(std::string_view title, TitleCleaner& cleaner) {
  std::string_view t = Trim(title);
  // A cheap substring test that spares most titles the tokenizer.
  if (t.find("附映篇") == std::string_view::npos) return "";
  std::vector<model::Token> tokens = tokenize::Tokenize(t);
  if (tokens.size() < 2 || !Patterns().year_supplement.Test(Trim(tokens[0].Text))) return "";
  std::string rest;
  for (size_t i = 1; i < tokens.size(); ++i) {
    std::string_view v = Trim(tokens[i].Text);
    if (v.empty()) continue;
    if (!rest.empty()) rest.push_back(' ');
    rest.append(v);
  }
  std::string cleaned = cleaner.Clean(rest);
  // A rest without local characters, or one equal to the whole title, counts as no suffix.
  if (cleaned.empty() || cleaned == t || !HasCJK(cleaned)) return "";
  return cleaned;
}

}  // namespace search_titles_cc
}  // namespace

// Compacts the vector in place, with kept as the next free slot: {" Dune", "dune", "Arrival"}
// becomes {"Dune", "Arrival"}. The surviving spelling and position are those of the first
// occurrence.
std::vector<std::string> DedupeStrings(std::vector<std::string> titles) {
  // A title has a few search titles; a list looks them up faster than a
  // hash set builds.
  std::vector<std::string> seen;
  seen.reserve(titles.size());
  size_t kept = 0;
  for (size_t i = 0; i < titles.size(); ++i) {
    std::string_view t = Trim(titles[i]);
    if (t.empty()) continue;
    std::string key = Lower(t);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    if (t.size() != titles[i].size()) {
      // The view t may point into the very string being assigned, so a separate copy is built
      // first.
      titles[kept] = std::string(t);
    } else if (kept != i) {
      titles[kept] = std::move(titles[i]);
    }
    ++kept;
  }
  titles.resize(kept);
  return search_titles_cc::CompactNumericLatinAliases(std::move(titles));
}

// Uses a cleaner of its own for this one call; the overload below lets a caller share one, so
// values cleaned earlier are not cleaned again.
std::vector<std::string> BuildSearchTitles(const std::vector<TitleCandidate>& candidates, const AliasMap& aliases,
                                           const NoiseWords& noise_words) {
  TitleCleaner cleaner(noise_words);
  return BuildSearchTitles(candidates, aliases, cleaner);
}

std::vector<std::string> BuildSearchTitles(const std::vector<TitleCandidate>& candidates, const AliasMap& aliases,
                                           TitleCleaner& cleaner) {
  search_titles_cc::TitleList titles;
  titles.list().reserve(candidates.size() * 3);
  for (size_t i = 0; i < candidates.size(); ++i) {
    // The cleaner keeps its values in place while it grows.
    const std::string& t = cleaner.Clean(candidates[i].Value);
    if (t.empty()) continue;
    search_titles_cc::HanHangul hh = search_titles_cc::SplitHanHangulTitle(t);
    // Only a title with both scripts is split; a pure Hangul title goes on through the steps
    // below.
    if (!hh.Han.empty() && !hh.Hangul.empty()) {
      if (hh.Number > 0) {
        // The number goes back on both parts, attached to the Han title and after a blank in the
        // Hangul one: 寄生虫2 and "기생충 2".
        hh.Han += std::to_string(hh.Number);
        hh.Hangul += ' ';
        hh.Hangul += std::to_string(hh.Number);
      }
      titles.Add(hh.Hangul);
      titles.Add(hh.Han);
      titles.Add(hh.Hangul + " " + hh.Han);
      continue;
    }
    if (search_titles_cc::ShouldSkipCandidateSearchTitle(candidates, i, t, cleaner)) continue;
    std::string s = StripLeadingNumber(t);
    // "12 Monkeys" adds "Monkeys" and then the full title; aliases are looked up under the
    // stripped form only.
    if (!s.empty() && s != t) {
      std::string u = StripTrailingCJKNumber(s);
      titles.Add(s);
      if (!u.empty() && u != s) titles.Add(u);
      titles.Add(t);
      titles.AppendAliases(aliases, s, cleaner);
      continue;
    }
    std::string u = StripTrailingCJKNumber(t);
    // For 某剧2 the full title comes first, then 某剧, whose aliases follow.
    if (!u.empty() && u != t) {
      titles.Add(t);
      titles.Add(u);
      titles.AppendAliases(aliases, u, cleaner);
      continue;
    }
    MixedTitle m = SplitMixedTitle(t);
    // For a title in one script the other part and Combined are empty, and Add drops them.
    titles.Add(m.Local);
    titles.Add(m.Foreign);
    titles.Add(m.Combined);
    auto [s1, s2] = search_titles_cc::SiblingBilingualSearchTitle(candidates, i, t, m, cleaner);
    if (!s2.empty()) {
      titles.Add(s1);
      titles.Add(s2);
    }
    titles.AppendAliases(aliases, t, cleaner);
  }
  return DedupeStrings(search_titles_cc::DropCompactCJKAliases(std::move(titles.list())));
}

std::vector<std::string> PrioritizeYearSupplementSuffixSearchTitles(std::vector<std::string> titles,
                                                                    const NoiseWords& noise_words) {
  TitleCleaner cleaner(noise_words);
  std::vector<std::string> out;
  for (const std::string& title : titles) {
    std::string s = search_titles_cc::YearSupplementSuffixSearchTitle(title, cleaner);
    if (!s.empty()) out.emplace_back(Trim(s));
  }
  // No suffix was found, so the list goes back untouched.
  if (out.empty()) return titles;
  // All the old titles follow, including the source of each suffix; de-duplication then removes
  // the later copies. The strings in out are their own copies, so moving from titles is fine.
  out.insert(out.end(), std::make_move_iterator(titles.begin()), std::make_move_iterator(titles.end()));
  return DedupeStrings(std::move(out));
}

std::vector<std::string> ExpandEpisodeArcSearchTitles(const model::ParseOutcome& outcome, const AliasMap& aliases,
                                                      const NoiseWords& noise_words, std::vector<std::string> titles) {
  if (outcome.MediaType != "episode") return titles;
  TitleCleaner cleaner(noise_words);
  std::vector<std::string> current;
  bool expanded = false;
  for (const std::string& title : titles) {
    std::array<std::string_view, 2> g;
    std::string_view t = Trim(title);
    if (!Patterns().arc_title.Find(t, g)) continue;
    std::string h = cleaner.Clean(std::string(g[0]));
    std::string r = cleaner.Clean(std::string(g[1]));
    // Both halves must survive cleaning; the arc part r serves only for this test.
    if (h.empty() || r.empty()) continue;
    // The copy is made at the first match only. The loop keeps reading titles while current is
    // rebuilt.
    if (!expanded) current = titles;
    expanded = true;
    search_titles_cc::TitleList block;
    auto it = aliases.find(h);
    if (it != aliases.end()) {
      for (const std::string& alias : it->second) block.Add(cleaner.Clean(alias));
    }
    block.Add(h);
    block.Add(title);
    // Each block goes before everything gathered so far, so later matches end up in front: "A -
    // x", "B - y" becomes B, "B - y", A, "A - x" when there are no aliases.
    block.list().insert(block.list().end(), current.begin(), current.end());
    current = std::move(block.list());
  }
  if (!expanded) return titles;
  return DedupeStrings(std::move(current));
}

}  // namespace medianame::postprocess
