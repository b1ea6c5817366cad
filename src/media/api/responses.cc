#include "media/api/responses.h"

namespace media::api {
namespace {

// The key "items" with the list.
void WriteItems(util::JsonWriter& w, const MediaItemsResponse& r) {
  w.Key("items");
  util::WriteJsonArray(w, r.Items);
}

// Puts the keys of an embedded record at the level of the embedding one.
template <typename T>
void Embed(util::JsonWriter& w, const T& part) {
  util::WriteJsonMembers(w, part);
}

}  // namespace

MediaQueryMeta NewMediaQueryMeta(const domain::NormalizedMediaListQuery& q) {
  return MediaQueryMeta{q.Source, q.LibraryID, q.Filter,     q.Category,    q.Genre,       q.Language,
                        q.Region, q.Year,      q.Resolution, q.MatchStatus, q.WatchStatus, q.Sort};
}

MediaFolderQueryMeta NewMediaFolderQueryMeta(const domain::NormalizedMediaListQuery& q) {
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

util::Record<PaginationMeta> DescribeRecord(util::TypeTag<PaginationMeta>) {
  using T = PaginationMeta;
  return util::Record<T>().Field("offset", &T::Offset).Field("limit", &T::Limit);
}

util::Record<RelatedMediaPaginationMeta> DescribeRecord(util::TypeTag<RelatedMediaPaginationMeta>) {
  using T = RelatedMediaPaginationMeta;
  return util::Record<T>().Field("offset", &T::Offset).Field("limit", &T::Limit).Field("total", &T::Total);
}

util::Record<MediaQueryMeta> DescribeRecord(util::TypeTag<MediaQueryMeta>) {
  using T = MediaQueryMeta;
  return util::Record<T>()
      .Field("source", &T::Source)
      .Field("libraryId", &T::LibraryID)
      .Field("filter", &T::Filter)
      .Field("category", &T::Category)
      .Field("genre", &T::Genre)
      .Field("language", &T::Language)
      .Field("region", &T::Region)
      .Field("year", &T::Year)
      .Field("resolution", &T::Resolution)
      .Field("matchStatus", &T::MatchStatus)
      .Field("watchStatus", &T::WatchStatus)
      .Field("sort", &T::Sort);
}

util::Record<MediaFacetsResponse> DescribeRecord(util::TypeTag<MediaFacetsResponse>) {
  using T = MediaFacetsResponse;
  return util::Record<T>().Field("facets", &T::Facets).Embed(&T::Meta);
}

util::Record<MediaGenreOverviewResponse> DescribeRecord(util::TypeTag<MediaGenreOverviewResponse>) {
  return util::Record<MediaGenreOverviewResponse>().Field("items", &MediaGenreOverviewResponse::Items);
}

util::Record<MediaYearOverviewResponse> DescribeRecord(util::TypeTag<MediaYearOverviewResponse>) {
  return util::Record<MediaYearOverviewResponse>().Field("items", &MediaYearOverviewResponse::Items);
}

util::Record<SearchMediaCastResponse> DescribeRecord(util::TypeTag<SearchMediaCastResponse>) {
  using T = SearchMediaCastResponse;
  return util::Record<T>().Embed(&T::Cast).Field("workCount", &T::WorkCount);
}

util::Record<MediaFolderQueryMeta> DescribeRecord(util::TypeTag<MediaFolderQueryMeta>) {
  using T = MediaFolderQueryMeta;
  return util::Record<T>().Field("category", &T::Category).Field("sort", &T::Sort);
}

void to_json(util::Json& j, const PaginationMeta& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const RelatedMediaPaginationMeta& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const MediaQueryMeta& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const MediaFacetsResponse& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const MediaGenreOverviewResponse& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const MediaYearOverviewResponse& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const SearchMediaCastResponse& r) { j = util::WrittenJson(r); }
void to_json(util::Json& j, const MediaFolderQueryMeta& r) { j = util::WrittenJson(r); }

void WriteJson(util::JsonWriter& w, const PaginationMeta& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const RelatedMediaPaginationMeta& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const MediaQueryMeta& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const MediaFacetsResponse& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const MediaGenreOverviewResponse& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const MediaYearOverviewResponse& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const SearchMediaCastResponse& r) { util::WriteJsonRecord(w, r); }
void WriteJson(util::JsonWriter& w, const MediaFolderQueryMeta& r) { util::WriteJsonRecord(w, r); }

void WriteJson(util::JsonWriter& w, const MediaListResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  Embed(w, r.Page);
  w.Field("total", r.Total);
  Embed(w, r.Meta);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const DeletedMediaListResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  w.Field("total", r.Total);
  Embed(w, r.Meta);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const SearchMediaGroupsResponse& r) {
  w.BeginObject();
  w.Key("movies");
  util::WriteJsonArray(w, r.Movies);
  w.Key("tv");
  util::WriteJsonArray(w, r.TV);
  w.Key("others");
  util::WriteJsonArray(w, r.Others);
  w.Key("casts");
  util::WriteJsonArray(w, r.Casts);
  w.Key("files");
  util::WriteJsonArray(w, r.Files);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const SearchMediaResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  w.Field("keyword", r.Keyword);
  w.Key("groups");
  WriteJson(w, r.Groups);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const RelatedMediaResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  Embed(w, r.Page);
  w.Field("parentTmdbId", r.ParentTmdbID);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const DirectoryChildrenResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  w.Field("parentId", r.ParentID);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const MediaFolderViewResponse& r) {
  w.BeginObject();
  w.Field("path", r.Path);
  w.Key("dirs");
  w.Value(util::JsonArray(r.Dirs));
  w.Key("items");
  util::WriteJsonArray(w, r.Items);
  Embed(w, r.Page);
  Embed(w, r.Meta);
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const RecentPlayedMediaResponse& r) {
  w.BeginObject();
  w.Field("tmdbId", r.TmdbID);
  w.Field("found", r.Found);
  if (r.Item) {
    w.Key("item");
    WriteJson(w, r.Item);
  }
  w.EndObject();
}

void WriteJson(util::JsonWriter& w, const MediaCastDetailResponse& r) {
  w.BeginObject();
  WriteItems(w, r.Items);
  w.Key("cast");
  WriteJson(w, r.Cast);
  w.Key("person");
  w.Value(util::Json(r.Person));
  w.EndObject();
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
