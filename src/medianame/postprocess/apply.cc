/*
 * Turns the decided outcome into clean, ranked titles and the search titles made from them. Apply
 * drives it: candidates are cleaned, stripped of season wording for episodes, deduplicated and
 * sorted, then the episode title is cleaned on its own path, and last the search titles are built
 * from the sorted candidates. One TitleCleaner serves both the candidates and the search titles.
 * The steps that drop candidates keep the order of the rest, which matters because the first of
 * two equal titles survives.
 */
#include "medianame/postprocess/apply.h"

#include <algorithm>
#include <array>

#include "medianame/brackets/blocks.h"
#include "medianame/chars.h"
#include "medianame/postprocess/clean_title.h"
#include "medianame/postprocess/patterns.h"
#include "medianame/postprocess/scripts.h"
#include "medianame/postprocess/season_titles.h"
#include "medianame/postprocess/stable_sort.h"
#include "medianame/postprocess/title_cleaner.h"
#include "medianame/tokenize/tokenize.h"
#include "util/text.h"

namespace medianame::postprocess {

using model::TitleCandidate;

namespace {
namespace apply_cc {

// Entries must be lower case, since they are compared with a lowered title.
constexpr std::array<std::string_view, 14> kGenericContainers = {"tv",      "media",   "movie",    "movies",  "tvshow",
                                                                 "tvshows", "master2", "下载",     "电影",    "动画片",
                                                                 "电视剧",  "纪录片",  "华语电影", "韩国电影"};
constexpr std::array<std::string_view, 12> kGenericSupplementFolders = {
    "sp", "sps", "oad", "oads", "ova", "ovas", "bonus", "bonuses", "extra", "extras", "special", "specials"};

// A blank title is not generic here; the empty check keeps it from the container pattern.
bool IsGenericFolderTitle(std::string_view title) {
  std::string t = Lower(Trim(title));
  return IsOneOf(t, kGenericContainers) || IsOneOf(t, kGenericSupplementFolders) ||
         (!t.empty() && Patterns().collection_container.Test(t));
}

// Equality ignores case, and the first entry wins with its own spelling, source and score: "Dune",
// "DUNE", "Arrival" becomes "Dune", "Arrival". Survivors move down within the same vector; the
// kept != i test avoids moving an entry onto itself.
std::vector<TitleCandidate> DedupeCandidates(std::vector<TitleCandidate> candidates) {
  if (candidates.size() < 2) return candidates;
  // A parse has a handful of candidates; a list looks them up faster than a
  // hash set builds.
  std::vector<std::string> seen;
  seen.reserve(candidates.size());
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::string key = Lower(candidates[i].Value);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    if (kept != i) candidates[kept] = std::move(candidates[i]);
    ++kept;
  }
  candidates.resize(kept);
  return candidates;
}

// Generic names are dropped only when they come from a folder, so a file titled "Special" stays
// while a parent folder "Special" goes. The test runs on the cleaned text, and duplicates are
// removed last because cleaning can make two different values equal.
std::vector<TitleCandidate> CleanCandidates(std::vector<TitleCandidate> candidates, TitleCleaner& cleaner) {
  size_t kept = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    TitleCandidate& c = candidates[i];
    const std::string& t = cleaner.Clean(c.Value);
    if (t.empty()) continue;
    if ((c.Source == "ancestor" || c.Source == "parent") && IsGenericFolderTitle(t)) continue;
    c.Value = t;
    if (kept != i) candidates[kept] = std::move(c);
    ++kept;
  }
  candidates.resize(kept);
  return DedupeCandidates(std::move(candidates));
}

// Acts only on episodes with a known season above zero. The rewrite can leave a title blank or
// equal to another, hence the second round of removal and deduplication.
std::vector<TitleCandidate> NormalizeEpisodeSeasonDerivedCandidates(std::vector<TitleCandidate> candidates,
                                                                    std::string_view media_type, int season) {
  if (media_type != "episode" || season <= 0) return candidates;
  for (TitleCandidate& c : candidates) c.Value = NormalizeEpisodeSeasonDerivedTitle(c.Value, season);
  std::erase_if(candidates, [](const TitleCandidate& c) { return Trim(c.Value).empty(); });
  return DedupeCandidates(std::move(candidates));
}

// Lower is nearer to the file; an unlisted source ranks last.
int SourceRank(std::string_view source) {
  if (source == "file") return 0;
  if (source == "parent") return 1;
  if (source == "ancestor") return 2;
  return 3;
}

// What the order asks of a candidate, computed once; the sort moves these
// instead of the candidates.
struct Ranked {
  size_t Index = 0;
  bool PureLocal = false;
  bool AllCaps = false;
  int Rank = 0;
  int Score = 0;
  size_t Length = 0;
};

// A pure local title goes before an all-caps Latin one whatever their scores. Otherwise the higher
// score wins, then the nearer source, then the longer title in bytes: at equal scores a short file
// title still precedes a long parent title.
bool RankedBefore(const Ranked& a, const Ranked& b) {
  if (a.PureLocal && b.AllCaps) return true;
  if (b.PureLocal && a.AllCaps) return false;
  if (a.Score != b.Score) return a.Score > b.Score;
  if (a.Rank == b.Rank) return a.Length > b.Length;
  return a.Rank < b.Rank;
}

}  // namespace apply_cc
}  // namespace

void SortCandidates(std::vector<TitleCandidate>& candidates) {
  if (candidates.size() < 2) return;
  std::vector<apply_cc::Ranked> ranked;
  ranked.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TitleCandidate& c = candidates[i];
    ranked.push_back({i, IsPureLocalTitle(c.Value), IsAllCapsLatinTitle(c.Value), apply_cc::SourceRank(c.Source),
                      c.Score, c.Value.size()});
  }
  StableSort(ranked, apply_cc::RankedBefore);
  // Place k takes candidate ranked[k].Index: each cycle of that order moves
  // round by one, and a placed entry points at itself.
  for (size_t i = 0; i < ranked.size(); ++i) {
    // With indexes 2, 0, 1 over A, B, C: A is set aside, C moves to place 0, B to place 2, and A
    // fills place 1, giving C, A, B. Later rounds find each index equal to its place and skip it.
    if (ranked[i].Index == i) continue;
    TitleCandidate first = std::move(candidates[i]);
    size_t k = i;
    while (ranked[k].Index != i) {
      const size_t from = ranked[k].Index;
      candidates[k] = std::move(candidates[from]);
      ranked[k].Index = k;
      k = from;
    }
    candidates[k] = std::move(first);
    ranked[k].Index = k;
  }
}

std::string CleanEpisodeTitle(std::string_view title, const NoiseWords& noise_words) {
  std::string_view t = Trim(title);
  if (t.empty()) return "";
  std::string x = util::ReplaceAll(brackets::StripMetadataBlocks(t, noise_words.list()), "꞉", " ");
  std::array<std::string_view, 1> g;
  // The group is a view into x, so it is copied to a new string before x is overwritten.
  if (Patterns().resolution_suffix.Find(x, g)) x = std::string(Trim(g[0]));
  std::vector<model::Token> tokens = tokenize::Tokenize(x);
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view b = Trim(tokens[i].Text);
    // The decision needs the neighbouring tokens, so it gets the full list and the position rather
    // than the text alone.
    if (Patterns().full_pack_token.Test(b) && !ShouldKeepContextualFullPack(tokens, i)) continue;
    if (b.empty() || IsNoiseToken(b, noise_words)) continue;
    if (!out.empty()) out.push_back(' ');
    out.append(b);
  }
  return out;
}

// The order matters: sorting must precede BuildSearchTitles, which takes the candidates as ranked,
// and the season step must follow cleaning so that it sees cleaned values.
void Apply(model::ParseOutcome& outcome, const AliasMap& aliases, const NoiseWords& noise_words) {
  TitleCleaner cleaner(noise_words);
  outcome.Candidates = apply_cc::CleanCandidates(std::move(outcome.Candidates), cleaner);
  outcome.Candidates = apply_cc::NormalizeEpisodeSeasonDerivedCandidates(std::move(outcome.Candidates),
                                                                         outcome.MediaType, outcome.Season);
  SortCandidates(outcome.Candidates);
  outcome.EpisodeTitle = CleanEpisodeTitle(outcome.EpisodeTitle, noise_words);
  std::vector<std::string> titles = BuildSearchTitles(outcome.Candidates, aliases, cleaner);
  titles = PrioritizeYearSupplementSuffixSearchTitles(std::move(titles), noise_words);
  outcome.SearchTitles = ExpandEpisodeArcSearchTitles(outcome, aliases, noise_words, std::move(titles));
}

}  // namespace medianame::postprocess
