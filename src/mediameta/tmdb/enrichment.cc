/*
 * Completes search candidates with facts that take further loads: an episode count for series,
 * duration and release years for movies, and alternative titles for both. EnrichSearchCandidates
 * runs the checks and walks the list, enrichSearchCandidate branches on the kind, and the free
 * functions merge years and titles without loading anything. The loads run one after another, and
 * the first error ends the whole call.
 */
#include "mediameta/tmdb/enrichment.h"

#include <algorithm>
#include <set>

#include "mediameta/tmdb/call_checks.h"
#include "mediameta/tmdb/client.h"
#include "mediameta/tmdb/mapping_rules.h"
#include "mediameta/tmdb/tmdb_id.h"
#include "util/text.h"

namespace mediameta::tmdb {
namespace {
namespace enrichment_cc {

// Titles is the type of one alternative, which differs between movies and series. Both title and
// name of a translation are added unchecked, because mergeCandidateTitles later drops blanks and
// repeats.
template <typename Titles>
std::vector<std::string> RawTitles(const std::vector<Titles>& alternatives, const webapi::Translations& translations) {
  std::vector<std::string> raw;
  for (const auto& alternative : alternatives) raw.push_back(alternative.title);
  for (const webapi::Translation& translation : translations.translations) {
    raw.push_back(translation.data.title);
    raw.push_back(translation.data.name);
  }
  return raw;
}

// The episode count of the lowest regular season that has episodes.
int64_t FirstRegularSeasonEpisodes(const webapi::TVDetails& series) {
  // With seasons 0 (5 episodes), 2 (10) and 1 (8) the result is 8: season 0 is skipped, and 1 is
  // below 2 whatever the list order. Without a match the count is 0.
  const webapi::TVSeason* best = nullptr;
  for (const webapi::TVSeason& season : series.seasons) {
    if (season.season_number < 1 || season.episode_count < 1) continue;
    if (best == nullptr || season.season_number < best->season_number) best = &season;
  }
  return best == nullptr ? 0 : best->episode_count;
}

}  // namespace enrichment_cc
}  // namespace

std::vector<int64_t> appendMovieReleaseYears(const std::vector<int64_t>& years, const webapi::MovieDetails* movie) {
  if (movie == nullptr || !movie->release_dates) return years;
  std::vector<int64_t> out;
  // The linear search keeps first-seen order: years {1999, 0, 1999} with dates that parse to 1999
  // and 2000 give {1999, 2000}.
  auto add = [&](int64_t year) {
    if (year > 0 && std::find(out.begin(), out.end(), year) == out.end()) out.push_back(year);
  };
  for (int64_t year : years) add(year);
  for (const webapi::MovieReleaseDatesResult& result : movie->release_dates->results) {
    for (const webapi::MovieReleaseDate& date : result.release_dates) {
      add(parseYearFromDate(util::TrimSpace(date.release_date)));
    }
  }
  return out;
}

std::vector<std::string> mergeCandidateTitles(const std::vector<std::string>& raw, const SearchCandidate& candidate) {
  std::string title(util::TrimSpace(candidate.Title));
  std::string original(util::TrimSpace(candidate.OriginalTitle));
  std::vector<std::string> taken;
  std::set<std::string> seen;
  auto take = [&](std::string_view text) {
    std::string trimmed(util::TrimSpace(text));
    if (!trimmed.empty() && seen.insert(util::ToLower(trimmed)).second) taken.push_back(std::move(trimmed));
  };
  // The candidate's own titles go in first so that repeats among the raw texts are refused; the
  // erase below then removes them. For title and original "Heat" and raw {" heat ", "Fuego",
  // "FUEGO"}, taken is {"Heat", "Fuego"} and the result {"Fuego"}.
  take(title);
  take(original);
  for (const std::string& text : raw) take(text);
  std::erase_if(
      taken, [&](const std::string& text) { return util::EqualFold(text, title) || util::EqualFold(text, original); });
  return taken;
}

// Expects the caller to have checked the client. AltTitles is replaced, not extended, and a kind
// other than TV or movie returns an unchanged copy once its ID parses.
util::Result<SearchCandidate> Client::enrichSearchCandidate(const fetchRequest& req,
                                                            const SearchCandidate& candidate) const {
  util::Result<int64_t> id = parseTMDBID(candidate.ID, candidate.Kind);
  if (!id) return Pass(id.error());
  SearchCandidate out = candidate;
  if (candidate.Kind == model::kMediaKindTV) {
    auto series = loadTVDetails(req, *id);
    if (!series) return Pass(series.error());
    out.SeasonEpisodeCount = enrichment_cc::FirstRegularSeasonEpisodes(*series);
    auto alternatives = loadTVAlternativeTitles(req, *id);
    if (!alternatives) return Pass(alternatives.error());
    auto translations = loadTVTranslations(req, *id);
    if (!translations) return Pass(translations.error());
    out.AltTitles = mergeCandidateTitles(enrichment_cc::RawTitles(alternatives->results, *translations), candidate);
  } else if (candidate.Kind == model::kMediaKindMovie) {
    auto movie = loadMovieDetails(req, *id);
    if (!movie) return Pass(movie.error());
    out.DurationSecond = runtimeSeconds(movie->runtime);
    out.ReleaseYears = appendMovieReleaseYears(candidate.ReleaseYears, &*movie);
    auto alternatives = loadMovieAlternativeTitles(req, *id);
    if (!alternatives) return Pass(alternatives.error());
    auto translations = loadMovieTranslations(req, *id);
    if (!translations) return Pass(translations.error());
    out.AltTitles = mergeCandidateTitles(enrichment_cc::RawTitles(alternatives->titles, *translations), candidate);
  }
  return out;
}

util::Result<std::vector<SearchCandidate>> Client::EnrichSearchCandidates(
    const util::Context& ctx, const std::vector<SearchCandidate>& candidates, const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  std::vector<SearchCandidate> out = candidates;
  for (SearchCandidate& candidate : out) {
    // Tested again for each candidate, so a context that ends midway stops the run before the next
    // loads.
    if (auto live = ContextLive(req); !live) return Pass(live.error());
    auto enriched = enrichSearchCandidate(req, candidate);
    // Candidates already enriched are discarded with the local copy; the caller's list is never
    // touched.
    if (!enriched) return Pass(enriched.error());
    candidate = std::move(*enriched);
  }
  return out;
}

}  // namespace mediameta::tmdb
