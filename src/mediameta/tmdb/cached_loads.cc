/*
 * Turns each kind of TMDB request into one GET that goes through the persistent cache. A load
 * method describes its request in a CacheEvent, derives the cache key from that and hands both to
 * cachedGet with the path and query parameters. cachedGet packs the web call into a loader, and
 * loadPersistentCacheTyped decides whether a stored answer, a load shared with other callers or a
 * direct call serves it. Whatever changes the answer, such as language, season or page, has to be
 * in the key as well as in the request, or one request would be served the answer of another.
 */
#include <fmt/format.h>

#include <algorithm>

#include "mediameta/metacontext/requesting_user.h"
#include "mediameta/tmdb/cached_load.h"
#include "mediameta/tmdb/client.h"

namespace mediameta::tmdb {

template <typename T>
util::Result<T> Client::cachedGet(const fetchRequest& req, const CacheEvent& event, const std::string& key,
                                  std::string path, webapi::Params params, std::string_view failure) const {
  // Checked before the cache is looked at, so a client without a web client fails even for an
  // answer that is already stored. NewClientWithConfig sets raw_ and cache_ together, so passing
  // here also means that cache_ can be dereferenced further down.
  if (auto ready = requireRawClient(); !ready) return std::unexpected(std::move(ready.error()));
  // A load shared by several callers takes the turn of the one who started it.
  Loader<T> loader = [raw = raw_, path = std::move(path), params = std::move(params), failure = std::string(failure),
                      user = metacontext::RequestingUserFromContext(req.Context())]() -> util::Result<T> {
    // This may still run on a background thread after the caller has stopped waiting. The lambda
    // therefore owns all it uses: a share of the web client, its own path, parameters and failure
    // text, and the user read from the context beforehand.
    util::Result<T> answer = raw->Get<T>(path, params, user);
    // Wrapping inside the loader gives callers that share the load the same wrapped error. A
    // caller whose own context ends gets the plain context error without this text.
    if (!answer) return util::FailWrap(failure, std::move(answer.error()));
    return answer;
  };
  // A shared load hands its payload over as std::any, so a key must always be used with the same
  // T; the resource name at its front keeps the types apart.
  return loadPersistentCacheTyped<T>(req, cache_, key, std::move(loader), event);
}

namespace {
namespace cached_loads_cc {

// The leading field stays empty because notifyCacheEvent fills in "hit" or "miss" on its own copy.
// Query and year at the end belong to searches only.
CacheEvent ByID(const char* resource, std::string language, int64_t id, int season = 0, int episode = 0) {
  return CacheEvent{"", resource, std::move(language), std::to_string(id), season, episode, "", 0};
}

// Derives the key from the event so that the two cannot drift apart. Episode 3 of season 1 of
// series 42 in zh-CN gives the parts "tv_episode_details", "zh-CN", "42", "1", "3".
std::string KeyOf(const CacheEvent& e) {
  std::string season = std::to_string(e.SeasonNumber), episode = std::to_string(e.EpisodeNumber);
  // An empty language marks a resource whose answer does not depend on it; those are loaded for
  // whole films and series, so no season or episode is lost here.
  if (e.Language.empty()) return cacheKey({e.Resource, e.TMDBID});
  // Tested before the season so that an episode of season 0 keeps both numbers: season 0, episode
  // 3 ends in "0", "3".
  if (e.EpisodeNumber != 0) return cacheKey({e.Resource, e.Language, e.TMDBID, season, episode});
  // Season 0 itself falls through to the key without a season part. It stays distinct, since other
  // seasons add a part and series details carry another resource name.
  if (e.SeasonNumber != 0) return cacheKey({e.Resource, e.Language, e.TMDBID, season});
  return cacheKey({e.Resource, e.Language, e.TMDBID});
}

}  // namespace cached_loads_cc
}  // namespace

util::Result<webapi::MovieDetails> Client::loadMovieDetails(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("movie_details", req.Language(lang_), id);
  // The appended release dates arrive in the same answer and save a second request. The key does
  // not mention them, so after a change to this list, answers still valid in the cache would lack
  // the additions.
  return cachedGet<webapi::MovieDetails>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/movie/{}", id),
                                         {{"language", e.Language}, {"append_to_response", "release_dates"}},
                                         "tmdb movie get detail failed");
}

util::Result<webapi::Credits> Client::loadMovieCredits(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("movie_credits", req.Language(lang_), id);
  return cachedGet<webapi::Credits>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/movie/{}/credits", id),
                                    {{"language", e.Language}}, "tmdb movie get credits failed");
}

util::Result<webapi::MovieAlternativeTitles> Client::loadMovieAlternativeTitles(const fetchRequest& req,
                                                                                int64_t id) const {
  // No language is sent or keyed, so one stored answer serves requests in every language.
  CacheEvent e = cached_loads_cc::ByID("movie_alternative_titles", "", id);
  return cachedGet<webapi::MovieAlternativeTitles>(req, e, cached_loads_cc::KeyOf(e),
                                                   fmt::format("/movie/{}/alternative_titles", id), {},
                                                   "tmdb movie get alternative titles failed");
}

util::Result<webapi::Translations> Client::loadMovieTranslations(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("movie_translations", "", id);
  return cachedGet<webapi::Translations>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/movie/{}/translations", id),
                                         {}, "tmdb movie get translations failed");
}

util::Result<webapi::TVDetails> Client::loadTVDetails(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("tv_details", req.Language(lang_), id);
  // Content ratings come along in the same answer and, like the release dates of films, are not
  // reflected in the key.
  return cachedGet<webapi::TVDetails>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/tv/{}", id),
                                      {{"language", e.Language}, {"append_to_response", "content_ratings"}},
                                      "tmdb tv get detail failed");
}

util::Result<webapi::Credits> Client::loadTVCredits(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("tv_credits", req.Language(lang_), id);
  return cachedGet<webapi::Credits>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/tv/{}/credits", id),
                                    {{"language", e.Language}}, "tmdb tv get credits failed");
}

util::Result<webapi::TVAlternativeTitles> Client::loadTVAlternativeTitles(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("tv_alternative_titles", "", id);
  return cachedGet<webapi::TVAlternativeTitles>(req, e, cached_loads_cc::KeyOf(e),
                                                fmt::format("/tv/{}/alternative_titles", id), {},
                                                "tmdb tv get alternative titles failed");
}

util::Result<webapi::Translations> Client::loadTVTranslations(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("tv_translations", "", id);
  return cachedGet<webapi::Translations>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/tv/{}/translations", id), {},
                                         "tmdb tv get translations failed");
}

util::Result<webapi::TVSeasonDetails> Client::loadTVSeasonDetails(const fetchRequest& req, int64_t id,
                                                                  int season) const {
  // The season number goes into the event as well as the path, which is what gives each season its
  // own key.
  CacheEvent e = cached_loads_cc::ByID("tv_season_details", req.Language(lang_), id, season);
  return cachedGet<webapi::TVSeasonDetails>(req, e, cached_loads_cc::KeyOf(e),
                                            fmt::format("/tv/{}/season/{}", id, season), {{"language", e.Language}},
                                            "tmdb tv season get detail failed");
}

util::Result<webapi::TVSeasonCredits> Client::loadTVSeasonCredits(const fetchRequest& req, int64_t id,
                                                                  int season) const {
  CacheEvent e = cached_loads_cc::ByID("tv_season_credits", req.Language(lang_), id, season);
  return cachedGet<webapi::TVSeasonCredits>(req, e, cached_loads_cc::KeyOf(e),
                                            fmt::format("/tv/{}/season/{}/credits", id, season),
                                            {{"language", e.Language}}, "tmdb tv season get credits failed");
}

util::Result<webapi::TVEpisodeDetails> Client::loadTVEpisodeDetails(const fetchRequest& req, int64_t id, int season,
                                                                    int episode) const {
  CacheEvent e = cached_loads_cc::ByID("tv_episode_details", req.Language(lang_), id, season, episode);
  return cachedGet<webapi::TVEpisodeDetails>(req, e, cached_loads_cc::KeyOf(e),
                                             fmt::format("/tv/{}/season/{}/episode/{}", id, season, episode),
                                             {{"language", e.Language}}, "tmdb tv episode get detail failed");
}

// TMDB answers episode credits without a language, but the key and the
// envelope keep the request language all the same.
util::Result<webapi::TVEpisodeCredits> Client::loadTVEpisodeCredits(const fetchRequest& req, int64_t id, int season,
                                                                    int episode) const {
  CacheEvent e = cached_loads_cc::ByID("tv_episode_credits", req.Language(lang_), id, season, episode);
  // Because the key holds the language, asking in two languages fetches and stores these credits
  // twice.
  return cachedGet<webapi::TVEpisodeCredits>(req, e, cached_loads_cc::KeyOf(e),
                                             fmt::format("/tv/{}/season/{}/episode/{}/credits", id, season, episode),
                                             {}, "tmdb tv episode get credits failed");
}

util::Result<webapi::PersonDetails> Client::loadPersonDetails(const fetchRequest& req, int64_t id) const {
  CacheEvent e = cached_loads_cc::ByID("person_details", req.Language(lang_), id);
  return cachedGet<webapi::PersonDetails>(req, e, cached_loads_cc::KeyOf(e), fmt::format("/person/{}", id),
                                          {{"language", e.Language}}, "tmdb person get detail failed");
}

namespace {
namespace cached_loads_cc {

// A search page: keyed by language, query, year ("0" for none) and page;
// the page is no part of the event or the envelope.
struct SearchCall {
  CacheEvent event;
  // Built separately from the event, which has no page number; KeyOf could not tell two pages of
  // one search apart.
  std::string key;
  webapi::Params params;
};

// Prepares event, key and parameters together from the same cleaned values. The caller names the
// year parameter because the film and series searches of TMDB call it differently.
SearchCall Search(const char* resource, const char* year_param, std::string language, const std::string& query,
                  int year, int page) {
  // Negative years become 0, so -1 and 0 share one key and one request without a year.
  year = std::max(year, 0);
  // The language is moved into the event here, so the lines below must read it from there.
  SearchCall call{CacheEvent{"", resource, std::move(language), "", 0, 0, query, year}, "", {}};
  // The year part is kept even when there is none: "Dune" without a year, page 1, ends in "Dune",
  // "0", "1", so a page cannot be mistaken for a year.
  call.key = cacheKey({resource, call.event.Language, query, std::to_string(year), std::to_string(page)});
  call.params = {{"query", query}, {"language", call.event.Language}};
  // Without a year the parameter is left out altogether instead of being sent as 0.
  if (year > 0) call.params.emplace_back(year_param, std::to_string(year));
  call.params.emplace_back("page", std::to_string(page));
  return call;
}

}  // namespace cached_loads_cc
}  // namespace

util::Result<webapi::SearchMovies> Client::loadSearchMovies(const fetchRequest& req, const std::string& query, int year,
                                                            int page) const {
  cached_loads_cc::SearchCall call =
      cached_loads_cc::Search("search_movies", "year", req.Language(lang_), query, year, page);
  // The local call may be gone while a shared load still runs; that is fine because the load keeps
  // its own copies of event, key and parameters.
  return cachedGet<webapi::SearchMovies>(req, call.event, call.key, "/search/movie", std::move(call.params),
                                         "tmdb movie search failed");
}

util::Result<webapi::SearchTV> Client::loadSearchTV(const fetchRequest& req, const std::string& query, int year,
                                                    int page) const {
  cached_loads_cc::SearchCall call =
      cached_loads_cc::Search("search_tv", "first_air_date_year", req.Language(lang_), query, year, page);
  return cachedGet<webapi::SearchTV>(req, call.event, call.key, "/search/tv", std::move(call.params),
                                     "tmdb tv search failed");
}

}  // namespace mediameta::tmdb
