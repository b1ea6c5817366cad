/*
 * Runs the TMDB search for one file: it tries the titles in order, scores the candidates of each
 * and fetches the metadata of an accepted one. Films go through runPostMatchSearch and series
 * through runStructuredTVSearch, each with its own fetch step. A rejected ranking may be scored
 * once more with enriched candidates. The first successful fetch ends the search; otherwise the
 * last failure is wrapped into the final error, with its decision beside it if it was a rejection.
 * The requests all use the context of the scrape request, so they share whatever deadline it
 * carries.
 */
#include "mediameta/scraper/search_execution.h"

#include <algorithm>

#include "mediameta/scraper/enrichment_triggers.h"
#include "mediameta/scraper/episode_fetch.h"
#include "mediameta/scraper/post_match_rejected.h"
#include "mediameta/scraper/quote.h"
#include "mediameta/scraper/tmdb_errors.h"
#include "mediameta/tmdb/service_fault.h"

namespace mediameta::scraper {
namespace {
namespace search_execution_cc {

// Of 20 candidates the first 5 are enriched; the other 15 are still scored, as the search returned
// them.
constexpr size_t kEnrichLimit = 5;
// The count has to exceed this: a folder of 15 videos gets its series candidates enriched before
// the first scoring, one of 14 does not.
constexpr int64_t kEnrichDirectoryVideoCount = 14;

// The failure of the title tried last.
struct titleFailure {
  util::Error error;
  // Set only when candidates were scored and refused; empty after a failed search or fetch.
  std::optional<PostMatchDecision> rejection;
};

titleFailure rejected(const std::string& text, const std::string& title, const PostMatchDecision& decision) {
  PostMatchRejectedError error{text, title, decision};
  return {error.ToError(), decision};
}

SearchFailure finalFailure(const std::string& final_error, const std::vector<std::string>& titles,
                           std::optional<titleFailure> last, const util::ErrorId& no_title) {
  // Each title tried either returns a match or leaves a failure, so an empty last means there were
  // no titles, and no_title becomes the cause.
  titleFailure failure = last ? std::move(*last) : titleFailure{util::Error(no_title), std::nullopt};
  return {util::Error::Wrap(final_error + " " + quoteTexts(titles), std::move(failure.error)),
          std::move(failure.rejection)};
}

// A fault of TMDB or of one of its answers ends the search: a later title's
// rejection would hide it and store the file unmatched for good.
bool endsSearch(const titleFailure& failure) {
  return tmdb::IsServiceFault(failure.error) || tmdb::IsAnswerFault(failure.error);
}

// Fills in the match alone. The candidate and the pre-search scores keep their defaults, so a
// caller that needs them has to add them.
MediaScrapeResult matched(const std::string& title, model::Metadata metadata, PostMatchDecision decision) {
  return {.Matched = true, .SearchTitle = title, .Metadata = std::move(metadata), .PostMatch = std::move(decision)};
}

}  // namespace search_execution_cc
}  // namespace

int structuredTVSearchYear(const model::ParseInfoCore& parse) {
  // From season 2 on, a year in the name can be that of the season and not the one the series
  // began in. Season 1 with 2019 searches with 2019, season 3 with 0.
  return parse.Season < 2 ? static_cast<int>(parse.Year) : 0;
}

SearchResult searchExecution::searchMovieOrTV(const scrapeRequest& request, const std::vector<std::string>& titles,
                                              const model::ParseInfoCore& parse,
                                              const mediaprobe::model::MediaInfo& media) const {
  auto search = [&](const util::Context& ctx, const std::string& title, int year) {
    return client_.SearchMovieCandidates(ctx, title, year, request.TMDBOptions());
  };
  auto scoring = [&](const std::vector<tmdb::SearchCandidate>& candidates, const PostMatchScoreInput& input) {
    return scorer_.ScoreMovieCandidates(input, candidates);
  };
  // Credits are asked for only in this detail fetch; the search above goes out with the caller's
  // options alone.
  auto fetch = [&](const util::Context& ctx, const std::string& id) {
    return client_.GetMovieInfo(ctx, id, request.TMDBOptionsWithCredits());
  };
  return runPostMatchSearch(request, titles, search, scoring, fetch, parse, media, "tmdb movie post match rejected",
                            errNoMovieSearchTitle);
}

SearchResult searchExecution::searchTVSeason(const scrapeRequest& request, const std::vector<std::string>& titles,
                                             const model::ParseInfoCore& parse) const {
  auto fetch = [&](const scrapeRequest& req, const std::string& id, const model::ParseInfoCore& facts) {
    return client_.GetTVSeasonInfo(req.Context(), id, static_cast<int>(facts.Season), req.TMDBOptionsWithCredits());
  };
  return runStructuredTVSearch(request, titles, fetch, "tmdb tv season post match rejected", parse,
                               errNoTVSeasonSearchTitle, "fetch tv season metadata failed after trying");
}

SearchResult searchExecution::searchTVEpisode(const scrapeRequest& request, const std::vector<std::string>& titles,
                                              const model::ParseInfoCore& parse) const {
  auto fetch = [&](const scrapeRequest& req, const std::string& id, const model::ParseInfoCore& facts) {
    return fetchTVEpisodeMetadataWithSeasonFallback(client_, req, id, facts);
  };
  return runStructuredTVSearch(request, titles, fetch, "tmdb tv episode post match rejected", parse,
                               errNoTVEpisodeSearchTitle, "fetch tv episode metadata failed after trying");
}

SearchResult searchExecution::searchTVEpisodeWithoutSeason(const scrapeRequest& request,
                                                           const std::vector<std::string>& titles,
                                                           const model::ParseInfoCore& parse) const {
  // Differs from searchTVEpisode in the fetch step alone; scoring, rejection text and errors are
  // the same.
  auto fetch = [&](const scrapeRequest& req, const std::string& id, const model::ParseInfoCore& facts) {
    return fetchTVEpisodeMetadataWithoutSeason(client_, req, id, facts);
  };
  return runStructuredTVSearch(request, titles, fetch, "tmdb tv episode post match rejected", parse,
                               errNoTVEpisodeSearchTitle, "fetch tv episode metadata failed after trying");
}

SearchResult searchExecution::runPostMatchSearch(const scrapeRequest& request, const std::vector<std::string>& titles,
                                                 const SearchOperation& search, const ScoringOperation& scoring,
                                                 const FetchOperation& fetch, const model::ParseInfoCore& parse,
                                                 const mediaprobe::model::MediaInfo& media,
                                                 const std::string& rejection, const util::ErrorId& no_title) const {
  // Overwritten by each title that fails: with titles A and B, the final error carries B's cause,
  // even when A had a rejection with a full decision.
  std::optional<search_execution_cc::titleFailure> last;
  for (const std::string& title : titles) {
    auto candidates = search(request.Context(), title, static_cast<int>(parse.Year));
    if (!candidates) {
      last = search_execution_cc::titleFailure{candidates.error(), std::nullopt};
      if (search_execution_cc::endsSearch(*last)) break;
      continue;
    }
    PostMatchScoreInput input{title, parse, media, request.DirectoryVideoContextValue()};
    PostMatchDecision decision = scoring(*candidates, input);
    if (!decision.Accepted) {
      // Gives back either the decision passed in or a new one for the enriched candidates, so the
      // steps below treat both alike.
      decision = retryPostMatchWithEnrichedCandidates(request, title, *candidates, scoring, parse, media, decision);
    }
    // Comes after the retry so that a match accepted only there is checked too. It can turn an
    // accepted decision into a refused one, which is why Accepted is tested again afterwards.
    decision = confirmMovieRuntime(request, title, scoring, parse, media, decision);
    if (decision.Accepted && decision.Best) {
      // When this fetch fails, the runner-up is not tried, unlike in the series search; the next
      // title is, unless the failure ends the search.
      auto metadata = fetch(request.Context(), decision.Best->Candidate.ID);
      if (metadata) return search_execution_cc::matched(title, std::move(*metadata), std::move(decision));
      last = search_execution_cc::titleFailure{metadata.error(), std::nullopt};
      if (search_execution_cc::endsSearch(*last)) break;
      continue;
    }
    last = search_execution_cc::rejected(rejection, title, decision);
  }
  return std::unexpected(
      search_execution_cc::finalFailure("fetch metadata failed after trying", titles, std::move(last), no_title));
}

SearchResult searchExecution::runStructuredTVSearch(const scrapeRequest& request,
                                                    const std::vector<std::string>& titles,
                                                    const TVFetchOperation& fetch, const std::string& rejection,
                                                    const model::ParseInfoCore& parse, const util::ErrorId& no_title,
                                                    const std::string& final_error) const {
  auto scoring = [&](const std::vector<tmdb::SearchCandidate>& candidates, const PostMatchScoreInput& input) {
    return scorer_.ScoreTVCandidates(input, candidates);
  };
  // Series are scored against an empty probe, so the running time of the file plays no part.
  const mediaprobe::model::MediaInfo no_probe;
  std::optional<search_execution_cc::titleFailure> last;
  for (const std::string& title : titles) {
    auto found =
        client_.SearchTVCandidates(request.Context(), title, structuredTVSearchYear(parse), request.TMDBOptions());
    if (!found) {
      last = search_execution_cc::titleFailure{found.error(), std::nullopt};
      if (search_execution_cc::endsSearch(*last)) break;
      continue;
    }
    // In a large folder the first scoring already sees enriched candidates, and a retry starts
    // from this list, not from the plain search answer.
    std::vector<tmdb::SearchCandidate> candidates = enrichTVCandidatesForDirectoryVideoContext(request, *found);
    PostMatchScoreInput input{title, parse, no_probe, request.DirectoryVideoContextValue()};
    PostMatchDecision decision = scoring(candidates, input);
    if (!decision.Accepted) {
      decision = retryPostMatchWithEnrichedCandidates(request, title, candidates, scoring, parse, no_probe, decision);
    }
    if (!decision.Accepted || !decision.Best) {
      last = search_execution_cc::rejected(rejection, title, decision);
      continue;
    }
    // Down the ranking only past TMDB's "not found", and only to entries
    // that the acceptance rule takes on their own; any other failure ends
    // the search so that the file is tried again later.
    std::vector<CandidateScoreResult> remaining = decision.Ranked;
    // current narrows with remaining, while decision keeps the first full ranking for the result.
    PostMatchDecision current = decision;
    while (current.Accepted && current.Best) {
      auto metadata = fetch(request, current.Best->Candidate.ID, parse);
      if (metadata) {
        // The result mixes both: Ranked and Threshold from the first decision, the leaders and the
        // gap from the entry fetched. With scores 40, 33 and 26, a required lead of 6 and the
        // first entry not found, Best is 33 and SecondBest 26, while Ranked still lists all three.
        PostMatchDecision fetched = decision;
        fetched.Best = current.Best;
        fetched.SecondBest = current.SecondBest;
        fetched.MinGap = current.MinGap;
        return search_execution_cc::matched(title, std::move(*metadata), std::move(fetched));
      }
      last = search_execution_cc::titleFailure{metadata.error(), std::nullopt};
      // Stricter than the check after the search request: anything but "not found" returns here,
      // so no later title is tried, even for an error that endsSearch would let pass.
      if (!isTMDBRequestNotFoundError(&metadata.error())) {
        return std::unexpected(search_execution_cc::finalFailure(final_error, titles, std::move(last), no_title));
      }
      // Best is a copy of the first entry of remaining, so this drops just the entry that was not
      // found. An accepted decision has a Best, so the list cannot be empty here.
      remaining.erase(remaining.begin());
      // The lead is measured anew without the dropped entry: after 36 is gone from 36 and 28, 28
      // has no runner-up and its lead is no obstacle. An empty list gives no Best, which ends the
      // loop and moves on to the next title.
      current = scorer_.AcceptTVRanking(input, remaining);
    }
  }
  return std::unexpected(search_execution_cc::finalFailure(final_error, titles, std::move(last), no_title));
}

PostMatchDecision searchExecution::confirmMovieRuntime(const scrapeRequest& request, const std::string& title,
                                                       const ScoringOperation& scoring,
                                                       const model::ParseInfoCore& parse,
                                                       const mediaprobe::model::MediaInfo& media,
                                                       const PostMatchDecision& decision) const {
  // A further request is made only for an accepted film whose own running time is unknown while
  // that of the file is known.
  if (!decision.Accepted || !decision.Best || media.DurationSecond <= 0) return decision;
  const tmdb::SearchCandidate& best = decision.Best->Candidate;
  if (best.Kind != model::kMediaKindMovie || best.DurationSecond > 0) return decision;
  auto enriched = client_.EnrichSearchCandidates(request.Context(), {best}, request.TMDBOptions());
  // A failed or empty enrichment leaves the verdict as it was, so the match does not depend on
  // this extra request.
  if (!enriched || enriched->empty()) return decision;
  // The candidates as scored, in TMDB's order, with the best one enriched.
  std::vector<tmdb::SearchCandidate> candidates;
  for (const CandidateScoreResult& result : decision.Ranked) {
    candidates.push_back(result.Candidate.ID == best.ID ? enriched->front() : result.Candidate);
  }
  // Scoring settles equal totals by input order. If rank 2 led with 28 over rank 1 with 20 and now
  // drops to 20, rank 1 has to come first; left in score order, rank 2 would stay on top.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const tmdb::SearchCandidate& a, const tmdb::SearchCandidate& b) { return a.Rank < b.Rank; });
  // All candidates are scored again, because the new running time can change the total of the best
  // one and with it the order and the lead.
  return scoring(candidates, {title, parse, media, request.DirectoryVideoContextValue()});
}

std::optional<std::vector<tmdb::SearchCandidate>> searchExecution::enrichFirstCandidates(
    const scrapeRequest& request, const std::vector<tmdb::SearchCandidate>& candidates) const {
  size_t n = std::min(candidates.size(), search_execution_cc::kEnrichLimit);
  std::vector<tmdb::SearchCandidate> first(candidates.begin(), candidates.begin() + n);
  auto enriched = client_.EnrichSearchCandidates(request.Context(), first, request.TMDBOptions());
  // An empty optional marks the failure, and each caller has its own way back: one goes on with
  // the plain candidates, the other keeps its decision.
  if (!enriched) return std::nullopt;
  std::vector<tmdb::SearchCandidate> out = candidates;
  // Overwrites the front in place, so length and order stay. The count is bounded by both lists,
  // so a shorter answer is not read past its end.
  std::copy_n(enriched->begin(), std::min(n, enriched->size()), out.begin());
  return out;
}

std::vector<tmdb::SearchCandidate> searchExecution::enrichTVCandidatesForDirectoryVideoContext(
    const scrapeRequest& request, const std::vector<tmdb::SearchCandidate>& candidates) const {
  auto directory = request.DirectoryVideoContext();
  // The test for a missing record has to come first, since the count is read through it. An empty
  // list returns without a request.
  if (!directory || directory->TotalVideoCount <= search_execution_cc::kEnrichDirectoryVideoCount ||
      candidates.empty()) {
    return candidates;
  }
  return enrichFirstCandidates(request, candidates).value_or(candidates);
}

PostMatchDecision searchExecution::retryPostMatchWithEnrichedCandidates(
    const scrapeRequest& request, const std::string& title, const std::vector<tmdb::SearchCandidate>& candidates,
    const ScoringOperation& scoring, const model::ParseInfoCore& parse, const mediaprobe::model::MediaInfo& media,
    const PostMatchDecision& decision) const {
  if (!shouldEnrichRejectedCandidates(decision) || candidates.empty()) return decision;
  auto enriched = enrichFirstCandidates(request, candidates);
  if (!enriched) return decision;
  // Uses the same scoring step as the first round, so films and series keep their own policy. The
  // new decision replaces the old one even if it is a rejection again, and is then the one
  // reported.
  return scoring(*enriched, {title, parse, media, request.DirectoryVideoContextValue()});
}

}  // namespace mediameta::scraper
