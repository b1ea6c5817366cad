/*
 * Searches TMDB for movies and series by title and, on request, loads the details of the first
 * hit. A public call builds a fetchRequest; the "Once" functions check the client and the context,
 * then page through the results and turn them into candidates. The functions around them repeat a
 * search without the year when the year found nothing. Season and episode lookups validate their
 * numbers, resolve the series id by search and load with the same request. Errors go up to the
 * caller at each step.
 */
#include <algorithm>

#include "mediameta/tmdb/call_checks.h"
#include "mediameta/tmdb/client.h"
#include "mediameta/tmdb/image_url.h"
#include "mediameta/tmdb/mapping_rules.h"
#include "mediameta/tmdb/tmdb_id.h"
#include "mediameta/tmdb/validation.h"
#include "util/text.h"

namespace mediameta::tmdb {
namespace {
namespace search_cc {

// The two overloads let GatherPages map either kind of result. Rank and ProductionYear are left
// for it to fill in, as they depend on the position and on the trimmed date.
SearchCandidate Candidate(const webapi::MovieSearchResult& r) {
  SearchCandidate c;
  c.ID = std::to_string(r.id);
  c.Kind = model::kMediaKindMovie;
  c.Title = util::TrimmedCopy(r.title);
  c.OriginalTitle = util::TrimmedCopy(r.original_title);
  c.Overview = util::TrimmedCopy(r.overview);
  c.ReleaseDate = util::TrimmedCopy(r.release_date);
  c.Popularity = r.popularity;
  c.VoteCount = r.vote_count;
  c.PosterURL = imageURL(r.poster_path);
  c.BackdropURL = imageURL(r.backdrop_path);
  return c;
}

// Series have name, original_name and first_air_date where movies have title, original_title and
// release_date; they land in the same fields, so callers can read both kinds alike.
SearchCandidate Candidate(const webapi::TVSearchResult& r) {
  SearchCandidate c;
  c.ID = std::to_string(r.id);
  c.Kind = model::kMediaKindTV;
  c.Title = util::TrimmedCopy(r.name);
  c.OriginalTitle = util::TrimmedCopy(r.original_name);
  c.Overview = util::TrimmedCopy(r.overview);
  c.ReleaseDate = util::TrimmedCopy(r.first_air_date);
  c.Popularity = r.popularity;
  c.VoteCount = r.vote_count;
  c.PosterURL = imageURL(r.poster_path);
  c.BackdropURL = imageURL(r.backdrop_path);
  return c;
}

// Pages from 1 until the limit, an empty page or the last page; an empty
// first page is `no_result`.
template <typename LoadPage>
util::Result<std::vector<SearchCandidate>> GatherPages(int limit, const util::ErrorId& no_result, LoadPage load_page) {
  std::vector<SearchCandidate> out;
  // The limit must not be negative: the cast would turn it into a huge size, which reserve rejects
  // by throwing. A limit of 0 loads nothing and returns an empty list without an error.
  out.reserve(static_cast<size_t>(limit));
  for (int page = 1; static_cast<int>(out.size()) < limit; ++page) {
    auto answer = load_page(page);
    // A failure on a later page fails the whole search; candidates gathered so far are dropped.
    if (!answer) return Pass(answer.error());
    if (answer->results.empty()) {
      if (page == 1) return util::Fail(no_result);
      break;
    }
    for (const auto& result : answer->results) {
      // The limit can fall within a page: with a limit of 30 and pages of 20, ten results of page
      // 2 are taken.
      if (static_cast<int>(out.size()) >= limit) break;
      SearchCandidate candidate = Candidate(result);
      // Taken before the push, so ranks start at 0 and run on across pages: after 20 candidates
      // from page 1, the first of page 2 gets rank 20.
      candidate.Rank = static_cast<int64_t>(out.size());
      // Read from the trimmed date, so leading blanks cannot shift the four digits; a result
      // without a date gets year 0.
      candidate.ProductionYear = parseYearFromDate(candidate.ReleaseDate);
      out.push_back(std::move(candidate));
    }
    // Saves the request for a page past the end. A total of 0 or less is taken as unknown, and
    // then the limit or an empty page ends the loop.
    if (answer->total_pages > 0 && page >= answer->total_pages) break;
  }
  return out;
}

}  // namespace search_cc
}  // namespace

util::Result<std::vector<SearchCandidate>> Client::searchMovieCandidatesOnce(const fetchRequest& req,
                                                                             const std::string& query, int year) const {
  // Both checks come before the first page, so an unusable client or an ended context fails
  // without a search.
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  return search_cc::GatherPages(req.SearchCandidateLimit(20), ErrMovieSearchNoResult,
                                [&](int page) { return loadSearchMovies(req, query, year, page); });
}

util::Result<std::vector<SearchCandidate>> Client::searchTVCandidatesOnce(const fetchRequest& req,
                                                                          const std::string& query, int year) const {
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  return search_cc::GatherPages(req.SearchCandidateLimit(30), ErrTVSearchNoResult,
                                [&](int page) { return loadSearchTV(req, query, year, page); });
}

util::Result<std::vector<SearchCandidate>> Client::searchMovieCandidates(const fetchRequest& req,
                                                                         const std::string& query, int year) const {
  auto found = searchMovieCandidatesOnce(req, query, year);
  // Just "no result" leads to the second search; other errors would not be cured by dropping the
  // year. A query with year 1996 that finds nothing is tried again with year 0. Without the test
  // for a positive year, a search with none would run twice.
  if (!found && year > 0 && found.error().Is(ErrMovieSearchNoResult)) return searchMovieCandidatesOnce(req, query, 0);
  return found;
}

util::Result<std::vector<SearchCandidate>> Client::searchTVCandidates(const fetchRequest& req, const std::string& query,
                                                                      int year) const {
  auto found = searchTVCandidatesOnce(req, query, year);
  // This must be the error id that searchTVCandidatesOnce hands to GatherPages, or the search
  // without the year would not take place.
  if (!found && year > 0 && found.error().Is(ErrTVSearchNoResult)) return searchTVCandidatesOnce(req, query, 0);
  return found;
}

util::Result<std::vector<SearchCandidate>> Client::SearchMovieCandidates(const util::Context& ctx,
                                                                         const std::string& query, int year,
                                                                         const FetchOptions& options) const {
  return searchMovieCandidates(newFetchRequest(ctx, options), query, year);
}

util::Result<std::vector<SearchCandidate>> Client::SearchTVCandidates(const util::Context& ctx,
                                                                      const std::string& query, int year,
                                                                      const FetchOptions& options) const {
  return searchTVCandidates(newFetchRequest(ctx, options), query, year);
}

util::Result<model::Metadata> Client::SearchMovieInfo(const util::Context& ctx, const std::string& query, int year,
                                                      const FetchOptions& options) const {
  auto found = searchMovieCandidates(newFetchRequest(ctx, options), query, year);
  if (!found) return Pass(found.error());
  // Candidates keep the order of TMDB's answer, so this is its first hit, of rank 0. The details
  // are loaded by id through the public call, which is given the caller's context and options
  // again.
  return GetMovieInfo(ctx, found->front().ID, options);
}

util::Result<model::Metadata> Client::SearchTVInfo(const util::Context& ctx, const std::string& query, int year,
                                                   const FetchOptions& options) const {
  auto found = searchTVCandidates(newFetchRequest(ctx, options), query, year);
  if (!found) return Pass(found.error());
  return GetTVInfo(ctx, found->front().ID, options);
}

util::Result<int64_t> Client::searchTVSeriesID(const fetchRequest& req, const std::string& query, int year) const {
  auto found = searchTVCandidates(req, query, year);
  if (!found) return Pass(found.error());
  // A search can succeed with an empty list when the limit is 0, and front() on an empty vector is
  // undefined.
  if (found->empty()) return util::Fail(ErrTVSearchNoResult);
  // Candidates carry the id as text; the season and episode loads need the number.
  return parseTMDBID(found->front().ID, "tv");
}

util::Result<model::Metadata> Client::SearchTVSeasonInfo(const util::Context& ctx, const std::string& query, int year,
                                                         int season, const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  // Validated before the search, so an invalid season costs no request.
  if (auto valid = validateSeasonNumber(season); !valid) return Pass(valid.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  auto id = searchTVSeriesID(req, query, year);
  if (!id) return Pass(id.error());
  return loadTVSeasonInfo(req, *id, season);
}

util::Result<model::Metadata> Client::SearchTVEpisodeInfo(const util::Context& ctx, const std::string& query, int year,
                                                          int season, int episode, const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  // Season and episode are checked together, again ahead of the search that finds the series.
  if (auto valid = validateEpisodeRequest(season, episode); !valid) return Pass(valid.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  auto id = searchTVSeriesID(req, query, year);
  if (!id) return Pass(id.error());
  return loadTVEpisodeInfo(req, *id, season, episode);
}

}  // namespace mediameta::tmdb
