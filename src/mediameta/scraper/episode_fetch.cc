#include "mediameta/scraper/episode_fetch.h"

#include "mediameta/scraper/tmdb_errors.h"
#include "mediameta/scraper/unknown_season.h"
#include "mediameta/scraper/virtual_ids.h"

namespace mediameta::scraper {
namespace {
namespace episode_fetch_cc {

const util::ErrorId kErrSeasonMetadataNil{"tv season metadata is nil"};
const util::ErrorId kErrSeriesMetadataNil{"tv series metadata is nil"};

model::Metadata episodeAnswer(model::TVInfo tv) { return {.Kind = model::kMediaKindTV, .TV = std::move(tv)}; }

// Must hold before TV is dereferenced, because a successful answer can still lack the TV record.
bool hasTVRecord(const model::Metadata& metadata) { return metadata.Kind == model::kMediaKindTV && metadata.TV; }

// Works on its own copy of a season or series record. The title, overview, date and ids are
// cleared because they would describe the season or series, not this episode; the ids stay empty
// until the caller sets them.
model::Metadata buildEpisodeFallbackMetadata(model::TVInfo tv, int64_t episode) {
  tv.Level = model::kTVLevelEpisode;
  tv.EpisodeTitle.clear();
  tv.Overview.clear();
  tv.ReleaseDate.clear();
  tv.EpisodeNumber = episode;
  tv.TMDBEpisodeID.clear();
  tv.TMDBID.clear();
  return episodeAnswer(std::move(tv));
}

model::ParseInfoCore unknownSeasonEpisodeCandidate(model::ParseInfoCore parse) {
  parse.Season = kUnknownSeasonNumber;
  return parse;
}

model::ParseInfoCore withPosition(model::ParseInfoCore parse, int64_t season, int64_t episode) {
  parse.Season = season;
  parse.Episode = episode;
  return parse;
}

}  // namespace episode_fetch_cc
}  // namespace

util::Result<model::Metadata> fetchTVSeasonFallbackMetadata(const tmdb::Client& client, const scrapeRequest& request,
                                                            const std::string& series_id,
                                                            const model::ParseInfoCore& parse) {
  auto season = client.GetTVSeasonInfo(request.Context(), series_id, static_cast<int>(parse.Season),
                                       request.TMDBOptionsWithCredits());
  // The error is passed on unchanged, so that the caller can tell a missing season from other
  // failures.
  if (!season) return std::unexpected(season.error());
  if (!episode_fetch_cc::hasTVRecord(*season)) return util::Fail(episode_fetch_cc::kErrSeasonMetadataNil);
  model::Metadata answer = episode_fetch_cc::buildEpisodeFallbackMetadata(*season->TV, parse.Episode);
  // No two episodes presented by their season may share an empty id.
  answer.TV->TMDBEpisodeID = virtualEpisodeID(series_id, parse.Season, parse.Episode, parse.FileKey);
  answer.TV->TMDBID = answer.TV->TMDBEpisodeID;
  return answer;
}

util::Result<model::Metadata> buildVirtualUnknownEpisodeMetadata(const tmdb::Client& client,
                                                                 const scrapeRequest& request,
                                                                 const std::string& series_id,
                                                                 const model::ParseInfoCore& parse) {
  auto series = client.GetTVInfo(request.Context(), series_id, request.TMDBOptionsWithCredits());
  if (!series) return std::unexpected(series.error());
  if (!episode_fetch_cc::hasTVRecord(*series)) return util::Fail(episode_fetch_cc::kErrSeriesMetadataNil);
  model::Metadata answer = episode_fetch_cc::buildEpisodeFallbackMetadata(*series->TV, parse.Episode);
  model::TVInfo& tv = *answer.TV;
  // The dates and the episode count are reset so that values from the series record do not appear
  // as facts about the virtual season.
  tv.FirstAirDate.clear();
  tv.LastAirDate.clear();
  tv.SeasonNumber = parse.Season;
  tv.SeasonEpisodeCount = 0;
  // Both ids derive from the season in parse, so the caller's choice of season decides which
  // virtual season the file joins.
  tv.TMDBSeasonID = virtualSeasonID(series_id, parse.Season);
  tv.TMDBEpisodeID = virtualEpisodeID(series_id, parse.Season, parse.Episode, parse.FileKey);
  tv.TMDBID = tv.TMDBEpisodeID;
  return answer;
}

util::Result<model::Metadata> fetchTVEpisodeMetadataWithSeasonFallback(const tmdb::Client& client,
                                                                       const scrapeRequest& request,
                                                                       const std::string& series_id,
                                                                       const model::ParseInfoCore& parse) {
  int season = static_cast<int>(parse.Season);
  auto count = client.GetTVSeasonEpisodeCount(request.Context(), series_id, season, request.TMDBOptions());
  // The count only saves a request, so a failure to get it is ignored. With 12 episodes on record,
  // episode 13 goes straight to the season, while episode 12 is asked for. A positive count also
  // shows that the season exists, so no step to the series follows.
  if (count && *count > 0 && parse.Episode > *count) {
    return fetchTVSeasonFallbackMetadata(client, request, series_id, parse);
  }
  auto episode = client.GetTVEpisodeInfo(request.Context(), series_id, season, static_cast<int>(parse.Episode),
                                         request.TMDBOptionsWithCredits());
  if (episode) return episode;
  if (!isMissingTVEpisodeDetailError(&episode.error())) return episode;
  auto fallback = fetchTVSeasonFallbackMetadata(client, request, series_id, parse);
  // Both a good season answer and an unrelated error end the search here.
  if (fallback || !isMissingTVSeasonDetailError(&fallback.error())) return fallback;
  // The parsed season number is dropped, as TMDB has no such season; the episode number is kept
  // for the virtual id.
  return buildVirtualUnknownEpisodeMetadata(client, request, series_id,
                                            episode_fetch_cc::unknownSeasonEpisodeCandidate(parse));
}

util::Result<model::Metadata> fetchTVEpisodeMetadataWithoutSeason(const tmdb::Client& client,
                                                                  const scrapeRequest& request,
                                                                  const std::string& series_id,
                                                                  const model::ParseInfoCore& parse) {
  auto seasons = client.ListTVSeasons(request.Context(), series_id, request.TMDBOptions());
  if (!seasons) return std::unexpected(seasons.error());
  unknownSeasonResolution resolved = resolveUnknownSeason(request, *seasons, parse);
  // The resolution may change the episode number as well as the season, so both are replaced
  // before any fetch.
  model::ParseInfoCore placed = episode_fetch_cc::withPosition(parse, resolved.season, resolved.episode);
  if (resolved.mode == kResolutionRealEpisode) {
    return fetchTVEpisodeMetadataWithSeasonFallback(client, request, series_id, placed);
  }
  // The season is used at once here, without asking for the episode or the count.
  if (resolved.mode == kResolutionSeasonOverflow) {
    return fetchTVSeasonFallbackMetadata(client, request, series_id, placed);
  }
  // Any other mode ends at the series, under the season number that the resolution chose.
  return buildVirtualUnknownEpisodeMetadata(client, request, series_id, placed);
}

}  // namespace mediameta::scraper
