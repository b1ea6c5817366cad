#include "media/api/responses.h"

namespace media::api {
namespace {

util::Json ItemsJson(const query::ItemsWithState& items) {
  util::Json out = util::Json::array();
  for (const auto& item : items) out.push_back(*item);
  return out;
}

// Puts the keys of an embedded record at the level of the embedding one.
template <typename T>
void Embed(util::Json& j, const T& part) {
  util::Json p = part;
  for (auto& [key, value] : p.items()) j[key] = std::move(value);
}

}  // namespace

MediaQueryMeta NewMediaQueryMeta(const domain::MediaListQuery& query) {
  domain::MediaListQuery q = query.Normalize();
  return MediaQueryMeta{q.Source, q.LibraryID, q.Filter,     q.Category,    q.Genre,       q.Language,
                        q.Region, q.Year,      q.Resolution, q.MatchStatus, q.WatchStatus, q.Sort};
}

MediaFolderQueryMeta NewMediaFolderQueryMeta(const domain::MediaListQuery& query) {
  domain::MediaListQuery q = query.Normalize();
  return MediaFolderQueryMeta{q.Category, q.Sort};
}

std::vector<SearchMediaCastResponse> mapSearchMediaCasts(const std::vector<store::MediaSearchCast>& casts) {
  std::vector<SearchMediaCastResponse> out;
  out.reserve(casts.size());
  for (const auto& c : casts) out.push_back({c.Cast, c.WorkCount});
  return out;
}

std::vector<ManualScrapeCandidateResponse> mapManualScrapeCandidates(
    const std::vector<mediameta::tmdb::SearchCandidate>& candidates) {
  std::vector<ManualScrapeCandidateResponse> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates) {
    out.push_back({c.ID, c.Kind, c.Rank, c.Title, c.OriginalTitle, c.AltTitles, c.Overview, c.ReleaseDate,
                   c.ProductionYear, c.Popularity, c.VoteCount, c.PosterURL, c.BackdropURL});
  }
  return out;
}

std::vector<ManualScrapeTVSeasonSummaryResponse> mapManualScrapeTVSeasons(
    const std::vector<mediameta::tmdb::TVSeasonSummary>& seasons) {
  std::vector<ManualScrapeTVSeasonSummaryResponse> out;
  out.reserve(seasons.size());
  for (const auto& s : seasons) out.push_back({s.SeasonNumber, s.EpisodeCount});
  return out;
}

std::vector<ManualScrapeTVEpisodeSummaryResponse> mapManualScrapeTVEpisodes(
    const std::vector<mediameta::tmdb::TVEpisodeSummary>& episodes) {
  std::vector<ManualScrapeTVEpisodeSummaryResponse> out;
  out.reserve(episodes.size());
  for (const auto& e : episodes) {
    out.push_back({e.TMDBID, e.EpisodeNumber, e.Title, e.Overview, e.AirDate, e.Runtime, e.VoteAverage, e.StillURL});
  }
  return out;
}

ManualScrapeParsePreviewItemResponse mapManualScrapeParsePreviewResult(const domain::MediaItem& item,
                                                                       const util::Result<medianame::Result>& parsed) {
  ManualScrapeParsePreviewItemResponse out{item.ID, item.ItemType, std::nullopt, ""};
  if (!parsed) {
    out.ErrorMessage = parsed.error().message();
    return out;
  }
  out.Parse = ManualScrapeParsePreviewParseResponse{std::string(medianame::MediaTypeName(parsed->Type)), parsed->Season,
                                                    parsed->Episode, parsed->EpisodeEnd, parsed->SpecialKind};
  return out;
}

void to_json(util::Json& j, const MediaItemsResponse& r) { j = util::Json{{"items", ItemsJson(r.Items)}}; }

void to_json(util::Json& j, const PaginationMeta& r) { j = util::Json{{"offset", r.Offset}, {"limit", r.Limit}}; }

void to_json(util::Json& j, const RelatedMediaPaginationMeta& r) {
  j = util::Json{{"offset", r.Offset}, {"limit", r.Limit}, {"total", r.Total}};
}

void to_json(util::Json& j, const MediaQueryMeta& r) {
  j = util::Json{{"source", r.Source},
                 {"libraryId", r.LibraryID},
                 {"filter", r.Filter},
                 {"category", r.Category},
                 {"genre", r.Genre},
                 {"language", r.Language},
                 {"region", r.Region},
                 {"year", r.Year},
                 {"resolution", r.Resolution},
                 {"matchStatus", r.MatchStatus},
                 {"watchStatus", r.WatchStatus},
                 {"sort", r.Sort}};
}

void to_json(util::Json& j, const MediaListResponse& r) {
  j = r.Items;
  Embed(j, r.Page);
  j["total"] = r.Total;
  Embed(j, r.Meta);
}

void to_json(util::Json& j, const DeletedMediaListResponse& r) {
  j = r.Items;
  j["total"] = r.Total;
  Embed(j, r.Meta);
}

void to_json(util::Json& j, const MediaFacetsResponse& r) {
  j = util::Json{{"facets", r.Facets}};
  Embed(j, r.Meta);
}

void to_json(util::Json& j, const MediaGenreOverviewResponse& r) {
  j = util::Json{{"items", util::JsonArray(r.Items)}};
}

void to_json(util::Json& j, const MediaYearOverviewResponse& r) { j = util::Json{{"items", util::JsonArray(r.Items)}}; }

void to_json(util::Json& j, const SearchMediaCastResponse& r) {
  j = r.Cast;
  j["workCount"] = r.WorkCount;
}

void to_json(util::Json& j, const SearchMediaGroupsResponse& r) {
  j = util::Json{{"movies", ItemsJson(r.Movies)},
                 {"tv", ItemsJson(r.TV)},
                 {"others", ItemsJson(r.Others)},
                 {"casts", util::JsonArray(r.Casts)},
                 {"files", ItemsJson(r.Files)}};
}

void to_json(util::Json& j, const SearchMediaResponse& r) {
  j = r.Items;
  j["keyword"] = r.Keyword;
  j["groups"] = r.Groups;
}

void to_json(util::Json& j, const RelatedMediaResponse& r) {
  j = r.Items;
  Embed(j, r.Page);
  j["parentTmdbId"] = r.ParentTmdbID;
}

void to_json(util::Json& j, const DirectoryChildrenResponse& r) {
  j = r.Items;
  j["parentId"] = r.ParentID;
}

void to_json(util::Json& j, const MediaFolderQueryMeta& r) {
  j = util::Json{{"category", r.Category}, {"sort", r.Sort}};
}

void to_json(util::Json& j, const MediaFolderViewResponse& r) {
  j = util::Json{{"path", r.Path}, {"dirs", util::JsonArray(r.Dirs)}, {"items", ItemsJson(r.Items)}};
  Embed(j, r.Page);
  Embed(j, r.Meta);
}

void to_json(util::Json& j, const RecentPlayedMediaResponse& r) {
  j = util::Json{{"tmdbId", r.TmdbID}, {"found", r.Found}};
  if (r.Item) j["item"] = *r.Item;
}

void to_json(util::Json& j, const MediaCastDetailResponse& r) {
  j = r.Items;
  j["cast"] = r.Cast;
  j["person"] = r.Person;
}

void to_json(util::Json& j, const BatchMediaCommandResponse& r) { j = util::Json{{"count", r.Count}}; }

void to_json(util::Json& j, const ManualScrapeCandidateResponse& r) {
  j = util::Json{{"tmdbId", r.TmdbID},
                 {"kind", r.Kind},
                 {"rank", r.Rank},
                 {"title", r.Title},
                 {"originalTitle", r.OriginalTitle},
                 {"altTitles", util::JsonArray(r.AltTitles)},
                 {"overview", r.Overview},
                 {"releaseDate", r.ReleaseDate},
                 {"year", r.Year},
                 {"popularity", r.Popularity},
                 {"voteCount", r.VoteCount},
                 {"posterUrl", r.PosterURL},
                 {"backdropUrl", r.BackdropURL}};
}

void to_json(util::Json& j, const ManualScrapeTVSeasonSummaryResponse& r) {
  j = util::Json{{"seasonNumber", r.SeasonNumber}, {"episodeCount", r.EpisodeCount}};
}

void to_json(util::Json& j, const ManualScrapeTVEpisodeSummaryResponse& r) {
  j = util::Json{{"tmdbId", r.TmdbID},
                 {"episodeNumber", r.EpisodeNumber},
                 {"title", r.Title},
                 {"overview", r.Overview},
                 {"airDate", r.AirDate},
                 {"runtime", r.Runtime},
                 {"voteAverage", r.VoteAverage},
                 {"stillUrl", r.StillURL}};
}

void to_json(util::Json& j, const ManualScrapeParsePreviewParseResponse& r) {
  j = util::Json{{"type", r.Type},
                 {"season", r.Season},
                 {"episode", r.Episode},
                 {"episodeEnd", r.EpisodeEnd},
                 {"specialKind", r.SpecialKind}};
}

void to_json(util::Json& j, const ManualScrapeParsePreviewItemResponse& r) {
  j = util::Json{{"mediaId", r.MediaID}, {"itemType", r.ItemType}};
  if (r.Parse) j["parse"] = *r.Parse;
  if (!r.ErrorMessage.empty()) j["errorMessage"] = r.ErrorMessage;
}

void to_json(util::Json& j, const ManualScrapeParsePreviewResponse& r) {
  j = util::Json{{"items", util::JsonArray(r.Items)}};
}

}  // namespace media::api
