/*
 * Decides from file names alone whether a subtitle belongs to a video and what its name adds.
 * MatchSubtitleName compares the tokens of both stems and returns the extra words, from which
 * ParseSubtitleLanguage and BuildExternalSubtitleTitle derive language and title. For VobSub
 * pairs, CollectVobSubIndexStems must run over the names first, because ShouldSkipPairedSub looks
 * up its result.
 */
#include "mediaprobe/subtitle/name_match.h"

#include "mediaprobe/lang/language_code.h"
#include "util/slashpath.h"
#include "util/text.h"

namespace mediaprobe::subtitle {
namespace {
namespace name_match_cc {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace name_match_cc
}  // namespace

std::string NameExtension(std::string_view name) { return util::ExtPath(name); }

std::string NameStem(std::string_view name) {
  return std::string(name.substr(0, name.size() - NameExtension(name).size()));
}

bool IsSubtitleExtension(std::string_view ext) {
  std::string lower = util::ToLower(ext);
  for (std::string_view known : {".srt", ".ass", ".ssa", ".vtt", ".sub", ".idx"}) {
    if (lower == known) return true;
  }
  return false;
}

std::vector<std::string> TokenizeSubtitleName(std::string_view text) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // Runs one step past the end so that the last piece, which no separator follows, is stored as
  // well.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && std::string_view(" -._").find(text[i]) == std::string_view::npos) continue;
    std::string_view piece = util::TrimSpace(text.substr(start, i - start));
    if (!piece.empty()) tokens.emplace_back(piece);
    start = i + 1;
  }
  return tokens;
}

std::string NormalizeSubtitleToken(std::string_view token) {
  return std::string(util::TrimSpace(util::ToLower(token)));
}

std::optional<std::vector<std::string>> MatchSubtitleName(std::string_view video_stem, std::string_view subtitle_name) {
  std::vector<std::string> v = TokenizeSubtitleName(video_stem);
  std::vector<std::string> s = TokenizeSubtitleName(NameStem(subtitle_name));
  if (v.empty() || s.size() < v.size()) return std::nullopt;
  size_t last = v.size() - 1;
  // Tokens before the last must be equal; only the last one may carry a glued rest.
  for (size_t i = 0; i < last; ++i) {
    if (NormalizeSubtitleToken(v[i]) != NormalizeSubtitleToken(s[i])) return std::nullopt;
  }
  std::vector<std::string> extras;
  std::string video_token = NormalizeSubtitleToken(v[last]);
  std::string sub_token = NormalizeSubtitleToken(s[last]);
  if (sub_token != video_token) {
    if (!sub_token.starts_with(video_token) || s[last].size() <= v[last].size()) return std::nullopt;
    // Cut from the token as spelled, not from its lower-cased copy, so the extra word keeps its
    // case: "1080p" against "1080pCHS" leaves "CHS".
    std::string_view rest = util::TrimSpace(std::string_view(s[last]).substr(v[last].size()));
    if (rest.empty()) return std::nullopt;
    // "E1" against "E11" leaves "1" after a digit, which is another number and no match; "E1"
    // against "E1v2" leaves "v2" and matches.
    if (name_match_cc::IsDigit(v[last].back()) && name_match_cc::IsDigit(rest.front())) return std::nullopt;
    extras.emplace_back(rest);
  }
  // "Movie.2020" against "Movie.2020.chs.forced.srt" yields "chs" and "forced"; equal stems yield
  // an empty list, which is still a match.
  extras.insert(extras.end(), s.begin() + static_cast<std::ptrdiff_t>(last) + 1, s.end());
  return extras;
}

std::optional<std::string> ParseSubtitleLanguage(const std::vector<std::string>& extras) {
  if (extras.empty()) return std::nullopt;
  // Only the first word is looked up, so a language named further back is not found.
  return lang::LookupLanguageAlias(extras.front());
}

std::string BuildExternalSubtitleTitle(const std::vector<std::string>& extras) {
  return std::string(util::TrimSpace(util::Join(extras, " ")));
}

std::set<std::string> CollectVobSubIndexStems(const std::vector<std::string>& names) {
  std::set<std::string> stems;
  for (const std::string& name : names) {
    // Stems are stored in lower case and looked up that way, so "Movie.idx" also pairs with
    // "MOVIE.SUB".
    if (util::ToLower(NameExtension(name)) == ".idx") stems.insert(util::ToLower(NameStem(name)));
  }
  return stems;
}

bool ShouldSkipPairedSub(std::string_view name, const std::set<std::string>& index_stems) {
  return util::ToLower(NameExtension(name)) == ".sub" && index_stems.contains(util::ToLower(NameStem(name)));
}

}  // namespace mediaprobe::subtitle
