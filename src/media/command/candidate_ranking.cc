/*
 * Turns a keyword and a list of search candidates into an ordered list by summing four independent
 * scores per candidate: title fit, rank, popularity and date. Titles are compared in two forms,
 * normalised words and the same text without blanks, so the keyword and the variants must pass
 * through the same normalisation. The parts other than the title add between 0 and 1200, which
 * bounds how far they can overturn the title score.
 */
#include "media/command/candidate_ranking.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "util/text.h"
#include "util/utf8.h"

namespace media::command {

using mediameta::tmdb::SearchCandidate;

namespace {
namespace candidate_ranking_cc {

constexpr int kNoTitleMatch = -5000;
constexpr int kPopularityPartCap = 260;

std::vector<std::string_view> Words(std::string_view normalized) { return util::Fields(normalized); }

// factor × ln(1 + value), truncated, at most the part cap.
int CappedLogScore(double factor, double value) {
  double score = factor * std::log1p(value);
  // The negated comparison also catches infinity and NaN, whose conversion to int would be
  // undefined.
  if (!(score < kPopularityPartCap)) return kPopularityPartCap;
  return static_cast<int>(score);
}

}  // namespace candidate_ranking_cc
}  // namespace

std::string NormalizeManualScrapeTitle(std::string_view title) {
  std::string lowered = util::ToLower(util::TrimSpace(title));
  std::string out;
  bool pending_blank = false;
  util::ForEachRune(lowered, [&](char32_t cp, size_t pos, size_t len) {
    // Only decimal digits count as digits: a sign such as "½" separates words just as punctuation
    // does.
    bool keep = cp != util::kReplacementChar &&
                (u_isalpha(static_cast<UChar32>(cp)) || u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER);
    if (!keep) {
      // The blank is only noted here and written before the next kept character, so none leads or
      // trails: " Spider-Man: 2!" becomes "spider man 2".
      pending_blank = !out.empty();
      return;
    }
    if (pending_blank) out.push_back(' ');
    pending_blank = false;
    out.append(lowered, pos, len);
  });
  return out;
}

std::string CompactManualScrapeTitle(std::string_view title) {
  std::string compact = NormalizeManualScrapeTitle(title);
  std::erase(compact, ' ');
  return compact;
}

int ScoreManualScrapeTokenOverlap(std::string_view keyword, std::string_view title) {
  auto keyword_words = candidate_ranking_cc::Words(keyword);
  auto title_words = candidate_ranking_cc::Words(title);
  if (keyword_words.empty() || title_words.empty()) return candidate_ranking_cc::kNoTitleMatch;
  std::set<std::string_view> present(title_words.begin(), title_words.end());
  size_t found = std::count_if(keyword_words.begin(), keyword_words.end(),
                               [&](std::string_view word) { return present.contains(word); });
  // Integer percent of the keyword's words, repeats counted: 2 of 3 gives 66 and scores 5200.
  // Extra words in the title cost nothing.
  size_t share = found * 100 / keyword_words.size();
  if (share >= 80) return 6500;
  if (share >= 60) return 5200;
  if (share >= 40) return 3600;
  if (share >= 1) return 1200;
  return candidate_ranking_cc::kNoTitleMatch;
}

int ScoreManualScrapeTitle(std::string_view keyword, const std::vector<std::string>& title_variants) {
  std::string normalized_keyword = NormalizeManualScrapeTitle(keyword);
  // A keyword without letters or digits scores 0 for every candidate, leaving the order to the
  // other parts.
  if (normalized_keyword.empty()) return 0;
  std::string compact_keyword = CompactManualScrapeTitle(keyword);
  int best = candidate_ranking_cc::kNoTitleMatch;
  for (const auto& variant : title_variants) {
    std::string normalized = NormalizeManualScrapeTitle(variant);
    // An empty variant must be skipped, because an empty string is found in every keyword and
    // would score 5200.
    if (normalized.empty()) continue;
    std::string compact = CompactManualScrapeTitle(variant);
    // Nothing scores higher, so the remaining variants need no look. Comparing without blanks lets
    // "Spider-Man" equal "Spiderman".
    if (compact == compact_keyword) return 10000;
    if (compact.find(compact_keyword) != std::string::npos) {
      best = std::max(best, 7600);
    } else if (compact_keyword.find(compact) != std::string::npos) {
      best = std::max(best, 5200);
    } else {
      best = std::max(best, ScoreManualScrapeTokenOverlap(normalized_keyword, normalized));
    }
  }
  return best;
}

int ScoreManualScrapeRank(int64_t rank) {
  if (rank <= 0) return 600;
  if (rank == 1) return 480;
  if (rank == 2) return 360;
  if (rank <= 5) return 240;
  if (rank <= 10) return 120;
  // Falls from 36 at rank 11 to 4 at rank 19, and stays 0 from rank 20 on.
  return static_cast<int>(std::max<int64_t>(80 - 4 * rank, 0));
}

int ScoreManualScrapePopularity(double popularity, int64_t vote_count) {
  double votes = vote_count < 1 ? 0 : static_cast<double>(vote_count);
  double pop = popularity > 0 ? popularity : 0;  // NaN too
  return candidate_ranking_cc::CappedLogScore(45, pop) + candidate_ranking_cc::CappedLogScore(35, votes);
}

int ScoreManualScrapeDate(std::string_view release_date, int64_t production_year) {
  // Only the length is tested, enough for a full date such as "2024-05-01"; a bare year falls
  // through to production_year.
  if (util::TrimSpace(release_date).size() >= 10) return 80;
  if (production_year > 0) return 40;
  return 0;
}

int ScoreManualScrapeCandidate(std::string_view keyword, const SearchCandidate& candidate) {
  // An exact title (10000) stays ahead of any other, since the next step is 7600 and the rest adds
  // at most 600 + 520 + 80. A contained title can still lose to a word overlap of 6500 + 1200.
  return ScoreManualScrapeTitle(keyword, candidate.TitleVariants()) + ScoreManualScrapeRank(candidate.Rank) +
         ScoreManualScrapePopularity(candidate.Popularity, candidate.VoteCount) +
         ScoreManualScrapeDate(candidate.ReleaseDate, candidate.ProductionYear);
}

std::vector<SearchCandidate> RankManualScrapeCandidates(std::string_view keyword,
                                                        const std::vector<SearchCandidate>& candidates) {
  // Sorting pairs of score and index scores each candidate once and copies it only into its final
  // place.
  std::vector<std::pair<int, size_t>> scores;
  scores.reserve(candidates.size());
  for (size_t i = 0; i < candidates.size(); ++i)
    scores.emplace_back(ScoreManualScrapeCandidate(keyword, candidates[i]), i);
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SearchCandidate> ranked;
  ranked.reserve(candidates.size());
  for (const auto& [score, index] : scores) ranked.push_back(candidates[index]);
  return ranked;
}

}  // namespace media::command
