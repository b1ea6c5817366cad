/*
 * Serves the client's public lookups of movies, series, seasons, episodes and persons by ID text.
 * Each public method resolves its options into one fetchRequest, runs its checks, parses the ID,
 * then loads and maps; a failure returns at once through Pass, so later steps may dereference
 * earlier results. Single seasons and episodes go through loadTVSeasonInfo and loadTVEpisodeInfo,
 * which need the series details as well as their own. Credits are an extra load, made after the
 * main mapping and only on request.
 */
#include "mediameta/tmdb/call_checks.h"
#include "mediameta/tmdb/client.h"
#include "mediameta/tmdb/image_url.h"
#include "mediameta/tmdb/mapping.h"
#include "mediameta/tmdb/mapping_rules.h"
#include "mediameta/tmdb/tmdb_id.h"
#include "mediameta/tmdb/validation.h"
#include "util/text.h"

namespace mediameta::tmdb {
namespace {
namespace detail_fetch_cc {

// Keeps the order of season.episodes and gives an empty vector for a season without episodes. The
// runtime is copied as received, while mapTVEpisodeMetadata passes it through runtimeSeconds, so
// the two values are not interchangeable.
std::vector<TVEpisodeSummary> buildTVEpisodeSummaries(const webapi::TVSeasonDetails& season) {
  std::vector<TVEpisodeSummary> out;
  out.reserve(season.episodes.size());
  for (const webapi::TVEpisodeDetails& e : season.episodes) {
    // The values are matched to the fields of TVEpisodeSummary by position, so reordering the
    // fields there needs the same change here. A blank still_path gives an empty address.
    out.push_back(TVEpisodeSummary{std::to_string(e.id), e.episode_number, std::string(util::TrimSpace(e.name)),
                                   std::string(util::TrimSpace(e.overview)), std::string(util::TrimSpace(e.air_date)),
                                   e.runtime, e.vote_average, imageURL(e.still_path)});
  }
  return out;
}

}  // namespace detail_fetch_cc
}  // namespace

util::Result<model::Metadata> Client::GetMovieInfo(const util::Context& ctx, std::string_view id_text,
                                                   const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "movie");
  if (!id) return Pass(id.error());

  auto details = loadMovieDetails(req, *id);
  if (!details) return Pass(details.error());
  // The region comes from the request's own language, or from lang_ when that is blank; with
  // WithLanguage(" de-DE ") the text handed to parseCountryFromLanguage is "de-DE".
  model::Metadata meta = mapMovieMetadata(*details, parseCountryFromLanguage(req.Language(lang_)));
  if (req.WithCredits()) {
    auto credits = loadMovieCredits(req, *id);
    if (!credits) return Pass(credits.error());
    // mapMovieMetadata always fills Movie, which makes this dereference valid. A credits failure
    // has already returned by now, so the caller gets either complete metadata or an error, never
    // metadata that lacks the requested credits.
    meta.Movie->Credits = mapMovieCredits(*credits);
  }
  return meta;
}

util::Result<model::Metadata> Client::GetTVInfo(const util::Context& ctx, std::string_view id_text,
                                                const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());

  auto details = loadTVDetails(req, *id);
  if (!details) return Pass(details.error());
  model::Metadata meta = mapTVMetadata(*details, parseCountryFromLanguage(req.Language(lang_)));
  if (req.WithCredits()) {
    auto credits = loadTVCredits(req, *id);
    if (!credits) return Pass(credits.error());
    meta.TV->Credits = mapTVCredits(*credits);
  }
  return meta;
}

// Checks the season number before anything else, so a bad number fails even without a usable
// client. The client check is left to loadTVSeasonInfo, and an ID that does not parse is therefore
// reported ahead of a missing client.
util::Result<model::Metadata> Client::GetTVSeasonInfo(const util::Context& ctx, std::string_view id_text, int season,
                                                      const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto valid = validateSeasonNumber(season); !valid) return Pass(valid.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());
  return loadTVSeasonInfo(req, *id, season);
}

util::Result<model::Metadata> Client::GetTVEpisodeInfo(const util::Context& ctx, std::string_view id_text, int season,
                                                       int episode, const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto valid = validateEpisodeRequest(season, episode); !valid) return Pass(valid.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());
  return loadTVEpisodeInfo(req, *id, season, episode);
}

// Loads the series first, then the season, because mapTVSeasonMetadata takes the series-wide
// fields and its fallbacks from the series. A plain request makes two loads, one with credits
// three; the first that fails ends the call.
util::Result<model::Metadata> Client::loadTVSeasonInfo(const fetchRequest& req, int64_t id, int season) const {
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  auto series = loadTVDetails(req, id);
  if (!series) return Pass(series.error());
  auto details = loadTVSeasonDetails(req, id, season);
  if (!details) return Pass(details.error());
  model::Metadata meta = mapTVSeasonMetadata(*series, *details, parseCountryFromLanguage(req.Language(lang_)));
  if (req.WithCredits()) {
    auto credits = loadTVSeasonCredits(req, id, season);
    if (!credits) return Pass(credits.error());
    meta.TV->Credits = mapTVSeasonCredits(*credits);
  }
  return meta;
}

// Works like loadTVSeasonInfo, with the episode in place of the season. The season's own details
// are not loaded: the mapping looks up the season's ID and episode count in the series details.
util::Result<model::Metadata> Client::loadTVEpisodeInfo(const fetchRequest& req, int64_t id, int season,
                                                        int episode) const {
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  auto series = loadTVDetails(req, id);
  if (!series) return Pass(series.error());
  auto details = loadTVEpisodeDetails(req, id, season, episode);
  if (!details) return Pass(details.error());
  model::Metadata meta = mapTVEpisodeMetadata(*series, *details, parseCountryFromLanguage(req.Language(lang_)));
  if (req.WithCredits()) {
    auto credits = loadTVEpisodeCredits(req, id, season, episode);
    if (!credits) return Pass(credits.error());
    meta.TV->Credits = mapTVEpisodeCredits(*credits);
  }
  return meta;
}

// Needs only the series details, since their season list carries the episode counts. The season
// itself is not loaded, so the number can differ from the length of the list that
// ListTVSeasonEpisodes returns.
util::Result<int64_t> Client::GetTVSeasonEpisodeCount(const util::Context& ctx, std::string_view id_text, int season,
                                                      const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto valid = validateSeasonNumber(season); !valid) return Pass(valid.error());
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());
  auto series = loadTVDetails(req, *id);
  if (!series) return Pass(series.error());
  return seasonEpisodeCountByNumber(*series, season);
}

util::Result<std::vector<TVSeasonSummary>> Client::ListTVSeasons(const util::Context& ctx, std::string_view id_text,
                                                                 const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());
  auto series = loadTVDetails(req, *id);
  if (!series) return Pass(series.error());
  std::vector<TVSeasonSummary> seasons;
  // Seasons are passed on in the received order and without a filter, so season 0 and seasons with
  // no episodes stay in the list, unlike in FirstRegularSeasonEpisodes.
  for (const webapi::TVSeason& s : series->seasons) seasons.push_back({s.season_number, s.episode_count});
  return seasons;
}

util::Result<std::vector<TVEpisodeSummary>> Client::ListTVSeasonEpisodes(const util::Context& ctx,
                                                                         std::string_view id_text, int season,
                                                                         const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto valid = validateSeasonNumber(season); !valid) return Pass(valid.error());
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "tv");
  if (!id) return Pass(id.error());
  // The season details already hold the episode list, so the series is not loaded.
  auto details = loadTVSeasonDetails(req, *id, season);
  if (!details) return Pass(details.error());
  return detail_fetch_cc::buildTVEpisodeSummaries(*details);
}

// Needs one load and no region, as no content rating is picked for a person.
util::Result<model::PersonInfo> Client::GetPersonDetail(const util::Context& ctx, std::string_view id_text,
                                                        const FetchOptions& options) const {
  fetchRequest req = newFetchRequest(ctx, options);
  if (auto ready = requireRawClient(); !ready) return Pass(ready.error());
  if (auto live = ContextLive(req); !live) return Pass(live.error());
  util::Result<int64_t> id = parseTMDBID(id_text, "person");
  if (!id) return Pass(id.error());
  auto person = loadPersonDetails(req, *id);
  if (!person) return Pass(person.error());
  return mapPersonDetail(*person);
}

}  // namespace mediameta::tmdb
