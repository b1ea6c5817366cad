/*
 * Rates how well one search candidate fits a parsed file by adding up independent signals from
 * title, year, rank, directory size, popularity and length. Each signal is a pure function of its
 * arguments, and scoreCandidate runs them in a fixed order, keeping the non-zero ones as named
 * reasons next to their sum. The acceptance and enrichment rules look these reasons up by name and
 * value, for example a title of 30 or a year of -10, so changing a name or number here changes
 * those decisions too.
 */
#include "mediameta/scraper/candidate_reasons.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "mediameta/scraper/title_forms.h"
#include "util/text.h"

namespace mediameta::scraper {
namespace {
namespace candidate_reasons_cc {

const std::set<std::string>& genericMatchTitles() {
  static const std::set<std::string> titles{"video", "movie", "test", "sample", "clip"};
  return titles;
}

// Tops out at 8 where the production year can earn 15, and has no negative result: a release year
// may help a candidate but not count against it.
int scoreAlternativeReleaseYearMatch(int64_t parsed_year, int64_t release_year) {
  if (parsed_year < 1 || release_year < 1) return 0;
  switch (std::llabs(parsed_year - release_year)) {
    case 0:
      return 8;
    case 1:
      return 4;
    case 2:
      return 2;
    default:
      return 0;
  }
}

}  // namespace candidate_reasons_cc
}  // namespace

// The first variant that equals or contains the search title decides at once, so the order of
// variants counts. Token overlap is collected as a maximum over the variants and matters only when
// none of them returned early.
int scoreTitleSimilarity(std::string_view search_title, const std::vector<std::string>& variants) {
  std::string exact = normalizeTitleForExactMatch(search_title);
  std::string match = normalizeMatchTitle(search_title);
  if (exact.empty() || match.empty()) return 0;
  int best_overlap = 0;
  bool cross_language = false;
  for (const std::string& variant : variants) {
    std::string variant_exact = normalizeTitleForExactMatch(variant);
    if (variant_exact.empty()) continue;
    if (variant_exact == exact) return 30;
    // Han titles are also compared without spaces, so a difference in spacing alone still counts
    // as exact.
    if ((containsHan(exact) || containsHan(variant_exact)) && removeSpaces(exact) == removeSpaces(variant_exact)) {
      return 30;
    }
    std::string variant_match = normalizeMatchTitle(variant);
    if (variant_match == match) return 24;
    // Containment is tested one way only: the variant may be longer than the search title, not
    // shorter.
    if (variant_match.find(match) != std::string::npos) return 18;
    if (variant_match.empty()) continue;
    best_overlap = std::max(best_overlap, tokenOverlapScore(match, variant_match));
    cross_language = cross_language || hasCrossLanguageTitle(match, variant_match);
  }
  // An overlap of 65 gives 16 and one of 45 gives 8. Below 40 the title costs 10 points, unless
  // some variant looked like the same title in another language.
  if (best_overlap >= 80) return 24;
  if (best_overlap >= 60) return 16;
  if (best_overlap >= 40) return 8;
  return cross_language ? 8 : -10;
}

int scoreYearMatch(const model::ParseInfoCore& parse, int64_t production_year) {
  if (parse.Year < 1 || production_year < 1) return 0;
  // From season 2 on, the parsed year may belong to the season while the production year belongs
  // to the series. So 2015 against 2011 gives 0, but 2009 against 2011 gives -10, as a season
  // cannot precede its series.
  if (parse.Season >= 2) return parse.Year < production_year ? -10 : 0;
  switch (std::llabs(parse.Year - production_year)) {
    case 0:
      return 15;
    case 1:
      return 8;
    case 2:
      return 3;
    default:
      return -10;
  }
}

int scoreCandidateYearMatch(const model::ParseInfoCore& parse, const tmdb::SearchCandidate& candidate) {
  // With a parsed year of 2010, a production year of 2008 gives 3 and a release year of 2010 lifts
  // that to 8. Any listed release year also raises a -10 to at least 0.
  int best = scoreYearMatch(parse, candidate.ProductionYear);
  for (int64_t year : candidate.ReleaseYears) {
    best = std::max(best, candidate_reasons_cc::scoreAlternativeReleaseYearMatch(parse.Year, year));
  }
  return best;
}

int scoreGenericTitlePenalty(std::string_view search_title, std::string_view candidate_title) {
  const auto& generic = candidate_reasons_cc::genericMatchTitles();
  // The whole trimmed title must be a generic word: "Test" against "Movie" costs 12, "Test"
  // against "Test Pilot" costs 8.
  if (!generic.contains(util::ToLower(util::TrimSpace(search_title)))) return 0;
  return generic.contains(util::ToLower(util::TrimSpace(candidate_title))) ? -12 : -8;
}

int scoreCandidateRankWithContext(int64_t rank, int title_score, int year_score) {
  // Once title and year agree, rank is a mere tie-breaker: ranks 0 and 1 then differ by 1 point
  // instead of 4.
  if (title_score == 30 && year_score >= 8) {
    if (rank == 0) return 2;
    return rank == 1 ? 1 : 0;
  }
  switch (rank) {
    case 0:
      return 10;
    case 1:
      return 6;
    case 2:
      return 3;
    default:
      return 0;
  }
}

int scoreDirectoryVideoCountConflict(const tmdb::SearchCandidate& candidate, int64_t directory_video_count) {
  // 24 files against a season of 12 episodes conflict; 15 files against 8 do not, as the surplus
  // is only 7.
  bool conflict = candidate.Kind == model::kMediaKindTV && directory_video_count > 14 &&
                  candidate.SeasonEpisodeCount > 0 && directory_video_count - candidate.SeasonEpisodeCount >= 8;
  return conflict ? -12 : 0;
}

int scorePopularity(const tmdb::SearchCandidate& candidate) {
  if (candidate.VoteCount >= 1000 || candidate.Popularity >= 50.0) return 4;
  if (candidate.VoteCount >= 200 || candidate.Popularity >= 10.0) return 2;
  return 0;
}

int scoreMovieDurationMatch(int64_t probe_duration, const tmdb::SearchCandidate& candidate) {
  if (candidate.Kind != model::kMediaKindMovie || probe_duration <= 0 || candidate.DurationSecond <= 0) return 0;
  // Distances are in seconds. From 901 to 2699 the result is neutral, and the penalty starts at 45
  // minutes.
  int64_t distance = std::llabs(probe_duration - candidate.DurationSecond);
  if (distance <= 180) return 8;
  if (distance <= 480) return 5;
  if (distance <= 900) return 2;
  if (distance < 2700) return 0;
  return -4;
}

// Judges the file's own length, not the candidate's: 20 seconds costs a film 6 points and a series
// 2.
int scoreDurationConflict(int64_t probe_duration, const tmdb::SearchCandidate& candidate) {
  if (probe_duration <= 0) return 0;
  if (probe_duration < 30 && candidate.Kind == model::kMediaKindMovie) return -6;
  return probe_duration < 120 ? -2 : 0;
}

CandidateScoreResult scoreCandidate(const PostMatchScoreInput& input, const tmdb::SearchCandidate& candidate) {
  CandidateScoreResult result{.Candidate = candidate};
  auto add = [&](const char* name, int score) {
    // A zero leaves no reason behind, so later lookups by name find nothing for it.
    if (score == 0) return;
    result.Reasons.push_back({name, score});
    result.Score += score;
  };
  // Title and year are scored before the rest because the rank score depends on both.
  int title = scoreTitleSimilarity(input.SearchTitle, candidate.TitleVariants());
  int year = scoreCandidateYearMatch(input.Parse, candidate);
  int64_t duration = input.Video.DurationSecond;
  add("title_similarity", title);
  add("year_match", year);
  add("generic_title_penalty", scoreGenericTitlePenalty(input.SearchTitle, candidate.Title));
  add("candidate_rank", scoreCandidateRankWithContext(candidate.Rank, title, year));
  add("directory_video_count_conflict",
      scoreDirectoryVideoCountConflict(candidate, input.DirectoryVideo.TotalVideoCount));
  add("popularity", scorePopularity(candidate));
  add("duration_match", scoreMovieDurationMatch(duration, candidate));
  add("duration_conflict", scoreDurationConflict(duration, candidate));
  return result;
}

}  // namespace mediameta::scraper
