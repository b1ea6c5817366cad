/*
 * Finds metadata for a media file from its path and probe data, and serves direct TMDB lookups. A
 * scrape parses the path, scores whether a search is worthwhile, searches under one deadline and
 * then sorts the outcome into a match, an unmatched result or an error. The diagnosis methods
 * reuse the same parsing and scoring to show how a decision came about. The lookups hand over to
 * the client under the same timeout, and those for films, series, seasons and episodes also ask
 * for credits.
 */
#include "mediameta/scraper/media_scraper.h"

#include "mediameta/metacontext/parse_path.h"
#include "mediameta/scraper/parse_result.h"
#include "mediameta/scraper/post_match_rejected.h"
#include "mediameta/scraper/search_execution.h"
#include "mediameta/scraper/tmdb_errors.h"

namespace mediameta::scraper {
namespace {
namespace media_scraper_cc {

constexpr std::chrono::milliseconds kDefaultScrapeTimeout{8000};

// Runs `fn` on a child of `ctx` that ends after `timeout`.
template <typename Fn>
auto withDeadline(const util::Context& ctx, std::chrono::milliseconds timeout, Fn&& fn) {
  auto [deadline, cancel] = util::WithTimeout(ctx, timeout);
  auto result = fn(deadline);
  // The child context ends as soon as the result is there, so fn must not leave work behind that
  // still relies on it.
  cancel();
  return result;
}

// Puts the credits option ahead of the caller's options, which keep their order; the caller's own
// list is not changed.
tmdb::FetchOptions withCredits(const tmdb::FetchOptions& options) {
  tmdb::FetchOptions out{tmdb::WithCredits()};
  out.insert(out.end(), options.begin(), options.end());
  return out;
}

// Separates "nothing fits" from "the search failed". A recorded rejection counts as unmatched
// whatever its error is, and so do an empty search, a missing search title and a TMDB not-found
// answer. Everything else, such as a timeout, has to reach the caller as an error.
bool isMetadataUnmatchedError(const SearchFailure& failure) {
  const util::Error& e = failure.error;
  return failure.rejection || e.Is(kErrPostMatchRejected) || e.Is(tmdb::ErrMovieSearchNoResult) ||
         e.Is(tmdb::ErrTVSearchNoResult) || e.Is(errNoMovieSearchTitle) || e.Is(errNoTVSeasonSearchTitle) ||
         e.Is(errNoTVEpisodeSearchTitle) || isTMDBRequestNotFoundError(&e);
}

// The names compared here must stay equal to those resolveSearchStrategy returns, because an
// unknown name falls through to the combined film and series search. That search is also the only
// one that receives the probe data.
SearchResult searchMetadata(const searchExecution& search, const scrapeRequest& request,
                            const std::vector<std::string>& titles, const model::ParseInfoCore& parse,
                            const mediaprobe::model::MediaInfo& media) {
  std::string strategy = resolveSearchStrategy(parse);
  if (strategy == "tv_season") return search.searchTVSeason(request, titles, parse);
  if (strategy == "tv_episode") return search.searchTVEpisode(request, titles, parse);
  if (strategy == "tv_episode_no_season") return search.searchTVEpisodeWithoutSeason(request, titles, parse);
  return search.searchMovieOrTV(request, titles, parse, media);
}

// Used by both the scrape and the pre-search diagnosis, so that the two score the same inputs in
// the same way.
MovieSearchScoreResult scorePreSearch(const MovieSearchScorer& scorer, const std::string& path,
                                      const parseResult& parsed, const mediaprobe::model::MediaInfo& media) {
  return scorer.Score({.FilePath = path,
                       .ParsedType = parsed.mediaType,
                       .ParsedConfidence = parsed.confidence,
                       .Candidate = parsed.candidate,
                       .SearchTitles = parsed.titles,
                       .Video = media});
}

// Writes just the four pre-search fields and leaves the others alone, so it can be applied to a
// finished match as well as to an unmatched result.
void copyPreSearch(MediaScrapeResult& result, const MovieSearchScoreResult& score) {
  result.SearchScore = score.Score;
  result.SearchThreshold = score.Threshold;
  result.ShouldSearch = score.ShouldSearch;
  result.ScoreReasons = score.Reasons;
}

}  // namespace media_scraper_cc
}  // namespace

// A timeout of zero or less selects the default of 8000 milliseconds, so a search never starts
// with a deadline that has already passed.
MediaScraper::MediaScraper(tmdb::Client client, std::chrono::milliseconds timeout)
    : client_(std::move(client)),
      timeout_(timeout > std::chrono::milliseconds::zero() ? timeout : media_scraper_cc::kDefaultScrapeTimeout) {}

// The configured timeout goes to the client as it is, while the scraper replaces a value of zero
// or less with its default. A client that cannot be created ends the call with its error.
util::Result<std::shared_ptr<MediaScraper>> NewMediaScraperFromConfig(const util::Config& config) {
  std::chrono::milliseconds timeout(config.TMDB.TimeoutMS);
  auto client = tmdb::NewClientWithConfig(config.TMDB.APIKey, config.TMDB.Language, config.TMDB.BaseURL, timeout);
  if (!client) return std::unexpected(client.error());
  return std::make_shared<MediaScraper>(std::move(*client), timeout);
}

util::Result<MediaScrapeResult> MediaScraper::Scrape(const util::Context& ctx, const std::string& path,
                                                     const mediaprobe::model::MediaInfo& media,
                                                     const tmdb::FetchOptions& options) const {
  // The path is passed twice: the request carries it along to the search steps, and scrape itself
  // parses it.
  return scrape(newScrapeRequest(ctx, options).WithFilePath(path), path, media);
}

// An error means that parsing or searching failed. A file that yields no parse, is not worth
// searching or finds no match is a success with a result that says so, and callers must check the
// result rather than the error to tell these apart.
util::Result<MediaScrapeResult> MediaScraper::scrape(const scrapeRequest& request, const std::string& path,
                                                     const mediaprobe::model::MediaInfo& media) const {
  auto prepared = prepareParseResult(path, request.ParsePathValue(""));
  if (!prepared) return std::unexpected(prepared.error());
  // No parse result is not an error; the default result carries neither a candidate nor scores.
  if (!*prepared) return MediaScrapeResult{};
  const parseResult& parsed = **prepared;
  MovieSearchScoreResult score = media_scraper_cc::scorePreSearch(searchScorer_, path, parsed, media);
  // Built before the search so that the early return and a failed match both report the same
  // candidate and pre-search scores.
  MediaScrapeResult unmatched{.Candidate = parsed.candidate};
  media_scraper_cc::copyPreSearch(unmatched, score);
  // Nothing is requested from TMDB when the score advises against it, nor when there is no title
  // to search with.
  if (!score.ShouldSearch || parsed.titles.empty()) return unmatched;

  searchExecution search(client_, postScorer_);
  // One deadline covers the whole search, not each request: with 8000 milliseconds, a first
  // request that takes 6000 leaves 2000 for all that follow. The request is given the child
  // context because the fetch steps take their context from it.
  SearchResult found = media_scraper_cc::withDeadline(request.Context(), timeout_, [&](const util::Context& deadline) {
    return media_scraper_cc::searchMetadata(search, request.WithContext(deadline), parsed.titles, parsed.candidate,
                                            media);
  });
  if (found) {
    // The candidate and the pre-search scores come from this method's own parse, whatever the
    // search put there, so matched and unmatched results report them alike.
    found->Candidate = parsed.candidate;
    media_scraper_cc::copyPreSearch(*found, score);
    return std::move(*found);
  }
  if (!media_scraper_cc::isMetadataUnmatchedError(found.error())) return std::unexpected(found.error().error);
  // Keeps the details of a rejected match for the caller; they stay empty when the search ended
  // without a rejection.
  unmatched.PostMatch = found.error().rejection;
  return unmatched;
}

// Parses with an empty parse path and does no scoring or search. The fields can be moved out
// because the parse result is local to this call.
util::Result<std::optional<ParseResultForTest>> MediaScraper::PrepareParseResultForTest(const std::string& path) const {
  auto prepared = prepareParseResult(path, "");
  if (!prepared) return std::unexpected(prepared.error());
  if (!*prepared) return std::nullopt;
  parseResult& parsed = **prepared;
  return ParseResultForTest{.Candidate = std::move(parsed.candidate),
                            .Titles = std::move(parsed.titles),
                            .MediaType = parsed.mediaType,
                            .Confidence = parsed.confidence};
}

util::Result<MediaPreSearchDiagnosis> MediaScraper::DiagnosePreSearch(const util::Context& ctx, const std::string& path,
                                                                      const mediaprobe::model::MediaInfo& media) const {
  // Checked by hand because neither the parsing nor the scoring below receives the context, so a
  // cancelled call would otherwise run to its end.
  if (auto err = ctx.Err()) return std::unexpected(*err);
  auto prepared = prepareParseResult(path, metacontext::ParsePathFromContext(ctx).value_or(""));
  if (!prepared) return std::unexpected(prepared.error());
  // Parsed keeps its default here, which is how a caller recognises a path without a parse result.
  if (!*prepared) return MediaPreSearchDiagnosis{};
  const parseResult& parsed = **prepared;
  MovieSearchScoreResult score = media_scraper_cc::scorePreSearch(searchScorer_, path, parsed, media);
  return MediaPreSearchDiagnosis{.Parsed = true,
                                 .SearchStrategy = resolveSearchStrategy(parsed.candidate),
                                 .Titles = parsed.titles,
                                 .Candidate = parsed.candidate,
                                 .SearchScore = score.Score,
                                 .SearchThreshold = score.Threshold,
                                 .ShouldSearch = score.ShouldSearch,
                                 .ScoreReasons = score.Reasons};
}

// Parses once for the strategy and titles, then runs a full scrape, which parses the path again.
// Only a failure of the first parse fails the call; an error from the scrape becomes text in the
// diagnosis, so the strategy and titles are still reported with it.
util::Result<MediaScrapeDiagnosis> MediaScraper::Diagnose(const util::Context& ctx, const std::string& path,
                                                          const mediaprobe::model::MediaInfo& media,
                                                          const tmdb::FetchOptions& options) const {
  auto prepared = prepareParseResult(path, metacontext::ParsePathFromContext(ctx).value_or(""));
  if (!prepared) return std::unexpected(prepared.error());
  if (!*prepared) return MediaScrapeDiagnosis{};
  // The strategy is the one a search would use; it is filled in even if the pre-search score then
  // prevents the search.
  MediaScrapeDiagnosis diagnosis{
      .Parsed = true, .SearchStrategy = resolveSearchStrategy((*prepared)->candidate), .Titles = (*prepared)->titles};
  auto result = scrape(newScrapeRequest(ctx, options).WithFilePath(path), path, media);
  if (result) {
    diagnosis.Result = std::move(*result);
  } else {
    diagnosis.Error = result.error().message();
  }
  return diagnosis;
}

// Unlike a scrape, a lookup by id does not turn a not-found answer into an empty result: the
// client's error is returned as it is.
util::Result<model::Metadata> MediaScraper::GetMovieInfo(const util::Context& ctx, const std::string& id,
                                                         const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(ctx, timeout_, [&](const util::Context& c) {
    return client_.GetMovieInfo(c, id, media_scraper_cc::withCredits(options));
  });
}

util::Result<model::Metadata> MediaScraper::GetTVInfo(const util::Context& ctx, const std::string& id,
                                                      const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(ctx, timeout_, [&](const util::Context& c) {
    return client_.GetTVInfo(c, id, media_scraper_cc::withCredits(options));
  });
}

util::Result<model::Metadata> MediaScraper::GetTVSeasonInfo(const util::Context& ctx, const std::string& id, int season,
                                                            const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(ctx, timeout_, [&](const util::Context& c) {
    return client_.GetTVSeasonInfo(c, id, season, media_scraper_cc::withCredits(options));
  });
}

util::Result<model::Metadata> MediaScraper::GetTVEpisodeInfo(const util::Context& ctx, const std::string& id,
                                                             int season, int episode,
                                                             const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(ctx, timeout_, [&](const util::Context& c) {
    return client_.GetTVEpisodeInfo(c, id, season, episode, media_scraper_cc::withCredits(options));
  });
}

// Returns the client's candidates without post-match scoring or acceptance, so the caller has to
// choose among them. The options are passed on without adding credits.
util::Result<std::vector<tmdb::SearchCandidate>> MediaScraper::SearchMovieCandidates(
    const util::Context& ctx, const std::string& query, int year, const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(
      ctx, timeout_, [&](const util::Context& c) { return client_.SearchMovieCandidates(c, query, year, options); });
}

util::Result<std::vector<tmdb::SearchCandidate>> MediaScraper::SearchTVCandidates(
    const util::Context& ctx, const std::string& query, int year, const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(
      ctx, timeout_, [&](const util::Context& c) { return client_.SearchTVCandidates(c, query, year, options); });
}

// The caller's options go through unchanged, as in the candidate searches.
util::Result<model::PersonInfo> MediaScraper::GetPersonDetail(const util::Context& ctx, const std::string& id,
                                                              const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(
      ctx, timeout_, [&](const util::Context& c) { return client_.GetPersonDetail(c, id, options); });
}

util::Result<std::vector<tmdb::TVSeasonSummary>> MediaScraper::ListTVSeasons(const util::Context& ctx,
                                                                             const std::string& id,
                                                                             const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(ctx, timeout_,
                                        [&](const util::Context& c) { return client_.ListTVSeasons(c, id, options); });
}

// Lists the episodes of a single season; the timeout applies to each call, so walking several
// seasons starts a new deadline every time.
util::Result<std::vector<tmdb::TVEpisodeSummary>> MediaScraper::ListTVSeasonEpisodes(
    const util::Context& ctx, const std::string& id, int season, const tmdb::FetchOptions& options) const {
  return media_scraper_cc::withDeadline(
      ctx, timeout_, [&](const util::Context& c) { return client_.ListTVSeasonEpisodes(c, id, season, options); });
}

}  // namespace mediameta::scraper
