/*
 * Removes a season number or season range from the local part of an episode title.
 * NormalizeEpisodeSeasonDerivedTitle splits the title by script, tries the attached number first
 * and the range second, and then decides whether the foreign part is worth keeping. The helpers
 * signal "no change" by returning their trimmed input, which the caller detects by comparison.
 */
#include "medianame/postprocess/season_titles.h"

#include <array>
#include <vector>

#include "medianame/chars.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/postprocess/scripts.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"

namespace medianame::postprocess {
namespace {
namespace season_titles_cc {

// Must be lower case, as tokens are lower-cased before the comparison.
constexpr std::array<std::string_view, 10> kPackagingWords = {"2k",  "4k",  "8k",  "dv",  "hd",
                                                              "hdr", "uhd", "edr", "fhd", "dovi"};

// A local title with digits attached, blanks removed: "某剧 2" gives 某剧, 2.
struct TitleNumber {
  bool Found = false;
  std::string Prefix;
  std::string Digits;
};

TitleNumber SplitTitleNumber(std::string_view text) {
  std::string compact = util::ReplaceAll(Trim(text), " ", "");
  std::array<std::string_view, 1> g;
  if (!Patterns().cjk_title_number.Find(compact, g)) return {};
  // The digits are whatever follows the captured prefix. Both are copied, because the capture
  // points into the local string compact.
  return {true, std::string(Trim(g[0])), compact.substr(g[0].size())};
}

// Digits are compared as text, so "02" does not match season 2.
std::string StripAttachedSeasonNumber(std::string_view l, int season) {
  TitleNumber n = SplitTitleNumber(l);
  if (n.Found && n.Digits == std::to_string(season)) return n.Prefix;
  return std::string(Trim(l));
}

std::string StripSeasonRangePackTitle(std::string_view l, int season) {
  std::string_view t = Trim(l);
  std::vector<model::Token> tokens = tokenize::Tokenize(t);
  int last = 0, first = 0;
  // 某剧1-3 must come as two tokens, 某剧1 and 3. Season 2 lies within 1 to 3 and gives 某剧; season 4
  // leaves the title alone.
  if (tokens.size() != 2 || !ParseWhole(Trim(tokens[1].Text), &last) || last < season) return std::string(t);
  TitleNumber n = SplitTitleNumber(tokens[0].Text);
  if (!n.Found || !ParseWhole(n.Digits, &first) || first > season || n.Prefix.empty()) return std::string(t);
  return n.Prefix;
}

bool IsPackagingWord(std::string_view token) {
  std::string t = Lower(token);
  for (std::string_view word : kPackagingWords) {
    if (t == word) return true;
  }
  if (t.ends_with("fps") || t.ends_with("帧")) return true;
  // Accepts "480p" and "1080p", digits closed by a p; four characters is the minimum, so "72p"
  // fails.
  if (CharLength(t) < 4 || !t.ends_with('p')) return false;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

// One other word, as in "Demon Slayer 4K", keeps the whole foreign part.
bool IsEpisodeSeasonPackagingForeignTitle(std::string_view f) {
  std::vector<model::Token> tokens = tokenize::Tokenize(Trim(f));
  if (tokens.empty()) return false;
  for (const model::Token& token : tokens) {
    std::string_view t = Trim(token.Text);
    if (!t.empty() && !IsPackagingWord(t)) return false;
  }
  return true;
}

}  // namespace season_titles_cc
}  // namespace

std::string NormalizeEpisodeSeasonDerivedTitle(std::string_view title, int season) {
  std::string s(Trim(title));
  if (s.empty() || !HasCJK(s)) return s;
  MixedTitle m = SplitMixedTitle(s);
  std::string l(Trim(m.Local));
  if (l.empty()) return s;
  std::string r = season_titles_cc::StripAttachedSeasonNumber(l, season);
  if (r.empty() || r == l) r = season_titles_cc::StripSeasonRangePackTitle(l, season);
  // Neither form applied, so the full title is returned, foreign part included.
  if (r.empty() || r == l) return s;
  std::string_view f = Trim(m.Foreign);
  if (f.empty() || season_titles_cc::IsEpisodeSeasonPackagingForeignTitle(f)) return r;
  // "某剧2 Some Show" in season 2 becomes "某剧 Some Show".
  return std::string(Trim(r + " " + std::string(f)));
}

}  // namespace medianame::postprocess
