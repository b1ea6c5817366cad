#include "media/api/requests.h"

#include <limits>

#include "http/binding.h"
#include "util/json.h"
#include "util/text.h"

namespace media::api {
namespace {

util::Status Invalid(std::string detail) {
  return util::Fail(util::Error(std::move(detail), util::kErrInvalidRequest));
}

util::Status InRange(std::string_view key, int64_t value, int64_t low, int64_t high) {
  if (value >= low && value <= high) return util::Ok();
  if (high == std::numeric_limits<int64_t>::max()) {
    return Invalid(std::string(key) + " must be " + std::to_string(low) + " or more");
  }
  return Invalid(std::string(key) + " must be between " + std::to_string(low) + " and " + std::to_string(high));
}

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Row ids are signed 64-bit in the database; a larger one names no row.
constexpr uint64_t kMaxRowID = std::numeric_limits<int64_t>::max();

util::Status RowID(std::string_view key, uint64_t id) {
  if (id >= 1 && id <= kMaxRowID) return util::Ok();
  return Invalid(std::string(key) + " must be between 1 and " + std::to_string(kMaxRowID));
}

util::Status EachRowID(std::string_view key, const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    if (id == 0 || id > kMaxRowID) {
      return Invalid(std::string(key) + " must hold numbers between 1 and " + std::to_string(kMaxRowID));
    }
  }
  return util::Ok();
}

}  // namespace

domain::MediaListQuery ListMediaRequest::Query() const {
  domain::MediaListQuery q;
  q.Source = Source;
  q.LibraryID = LibraryID;
  q.Filter = Filter;
  q.Category = Category;
  q.Genre = Genre;
  q.Language = Language;
  q.Region = Region;
  q.Year = Year;
  q.Resolution = Resolution;
  q.MatchStatus = MatchStatus;
  q.WatchStatus = WatchStatus;
  q.Sort = Sort;
  return q.Normalize();
}

util::Status ListMediaRequest::Validate() const {
  domain::MediaListQuery q = Query();
  bool library = q.Source == domain::kMediaListSourceLibrary;
  if (library && q.LibraryID == 0) return Invalid("libraryId is required when source=library");
  if (library && !q.Filter.empty()) return Invalid("filter is not supported when source=library");
  bool favorite_sort = q.Sort == domain::kMediaListSortFavoriteAtAsc || q.Sort == domain::kMediaListSortFavoriteAtDesc;
  if (favorite_sort && q.Filter != domain::kMediaListFilterFavorite) {
    return Invalid("favoriteAt sort requires filter=favorite");
  }
  return util::Ok();
}

util::Status ListMediaRequest::ValidateDeletedList() const {
  if (auto valid = Validate(); !valid) return valid;
  domain::MediaListQuery q = Query();
  if (q.Source == domain::kMediaListSourceLibrary) return Invalid("source=library is not supported for trash list");
  if (!q.Filter.empty()) return Invalid("filter is not supported for trash list");
  if (!q.Language.empty() || !q.Region.empty() || !q.Resolution.empty() || !q.MatchStatus.empty() ||
      !q.WatchStatus.empty()) {
    return Invalid("extended filters are not supported for trash list");
  }
  return util::Ok();
}

PaginationMeta ListMediaRequest::Pagination() const { return normalizePagination(Offset, Limit); }

RelatedMediaPaginationMeta ListRelatedMediaRequest::Pagination() const {
  return RelatedMediaPaginationMeta{Offset, Limit.value_or(0), 0};
}

domain::MediaListQuery FolderViewRequest::Query() const {
  domain::MediaListQuery q;
  q.Category = Category;
  q.Sort = Sort;
  return q.Normalize();
}

PaginationMeta FolderViewRequest::Pagination() const { return normalizePagination(Offset, Limit); }

PaginationMeta normalizePagination(int offset, int limit) {
  return PaginationMeta{offset < 0 ? 0 : offset, limit <= 0 ? 50 : limit};
}

std::vector<command::ManualScrapeTVBinding> mapManualScrapeTVBindingRequests(
    const std::vector<ManualScrapeTVBindingRequest>& bindings) {
  std::vector<command::ManualScrapeTVBinding> out;
  out.reserve(bindings.size());
  for (const auto& b : bindings) out.push_back({b.MediaID, b.EpisodeNumber});
  return out;
}

util::Status Bind(const http::Context& c, ListMediaRequest* r) {
  http::Binder b = http::Binder::Query(c);
  b.Optional("offset", &r->Offset)
      .Optional("limit", &r->Limit)
      .Optional("source", &r->Source)
      .OneOf("source", r->Source, {"all", "library"})
      .Optional("libraryId", &r->LibraryID)
      .Optional("filter", &r->Filter)
      .OneOf("filter", r->Filter, {"recent", "favorite", "watched", "continue"})
      .Optional("category", &r->Category)
      .OneOf("category", r->Category, {"all", "movie", "tv", "other"})
      .Optional("genre", &r->Genre)
      .Optional("language", &r->Language)
      .Optional("region", &r->Region)
      .Optional("year", &r->Year)
      .Optional("resolution", &r->Resolution)
      .Optional("matchStatus", &r->MatchStatus)
      .OneOf("matchStatus", r->MatchStatus, {"matched", "unmatched"})
      .Optional("watchStatus", &r->WatchStatus)
      .OneOf("watchStatus", r->WatchStatus, {"watched", "unwatched"})
      .Optional("sort", &r->Sort)
      .OneOf("sort", r->Sort,
             {"createdAtDesc", "createdAtAsc", "favoriteAtDesc", "favoriteAtAsc", "titleAsc", "titleDesc", "yearDesc",
              "yearAsc", "ratingDesc", "ratingAsc"});
  if (auto bound = b.Status(); !bound) return bound;
  if (auto v = InRange("offset", r->Offset, 0, kNoLimit); !v) return v;
  if (auto v = InRange("limit", r->Limit, 0, 200); !v) return v;
  if (auto v = InRange("year", r->Year, 0, 9999); !v) return v;
  if (r->LibraryID > kMaxRowID) return Invalid("libraryId must be " + std::to_string(kMaxRowID) + " or less");
  return util::Ok();
}

util::Status Bind(const http::Context& c, SearchMediaRequest* r) {
  return http::Binder::Query(c).Required("keyword", &r->Keyword).Status();
}

util::Status Bind(const http::Context& c, ListRelatedMediaRequest* r) {
  auto bound = http::Binder::Query(c)
                   .Required("parentTmdbId", &r->ParentTmdbID)
                   .Optional("offset", &r->Offset)
                   .Optional("limit", &r->Limit)
                   .Status();
  if (!bound) return bound;
  if (auto v = InRange("offset", r->Offset, 0, kNoLimit); !v) return v;
  if (r->Limit) return InRange("limit", *r->Limit, 0, 500);
  return util::Ok();
}

util::Status Bind(const http::Context& c, ListDirectoryChildrenRequest* r) {
  if (auto bound = http::Binder::Query(c).Required("parentId", &r->ParentID).Status(); !bound) return bound;
  return RowID("parentId", r->ParentID);
}

util::Status Bind(const http::Context& c, FolderViewRequest* r) {
  http::Binder b = http::Binder::Query(c);
  b.Optional("folderPath", &r->FolderPath)
      .Optional("offset", &r->Offset)
      .Optional("limit", &r->Limit)
      .Optional("category", &r->Category)
      .OneOf("category", r->Category, {"all", "movie", "tv", "other"})
      .Optional("sort", &r->Sort)
      .OneOf(
          "sort", r->Sort,
          {"createdAtDesc", "createdAtAsc", "titleAsc", "titleDesc", "yearDesc", "yearAsc", "ratingDesc", "ratingAsc"});
  if (auto bound = b.Status(); !bound) return bound;
  if (auto v = InRange("offset", r->Offset, 0, kNoLimit); !v) return v;
  return InRange("limit", r->Limit, 0, 200);
}

util::Status Bind(const http::Context& c, GetRecentPlayedMediaRequest* r) {
  return http::Binder::Query(c).Required("tmdbId", &r->TmdbID).Status();
}

util::Status Bind(const http::Context& c, ManualScrapeSearchRequest* r) {
  http::Binder b = http::Binder::Query(c);
  b.Required("keyword", &r->Keyword)
      .Required("kind", &r->Kind)
      .OneOf("kind", r->Kind, {"movie", "tv", "all"})
      .Optional("year", &r->Year)
      .Optional("limit", &r->Limit);
  if (auto bound = b.Status(); !bound) return bound;
  if (auto v = InRange("year", r->Year, 0, 9999); !v) return v;
  return InRange("limit", r->Limit, 1, 200);
}

util::Status Bind(const http::Context& c, BatchMediaIDsRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("ids", &r->IDs).Status(); !bound) return bound;
  return EachRowID("ids", r->IDs);
}

util::Status Bind(const http::Context& c, BatchMediaPathsRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("paths", &r->Paths).Status(); !bound) return bound;
  for (const std::string& path : r->Paths) {
    if (path.empty()) return Invalid("paths must not hold empty paths");
  }
  return util::Ok();
}

util::Status Bind(const http::Context& c, UpdateWatchStateRequest* r) {
  auto bound = http::Binder::JSONBody(c)
                   .Optional("progressSeconds", &r->ProgressSeconds)
                   .Optional("selectedSubtitleId", &r->SelectedSubtitleID)
                   .Optional("selectedAudioId", &r->SelectedAudioID)
                   .Status();
  if (!bound) return bound;
  if (r->ProgressSeconds) return InRange("progressSeconds", *r->ProgressSeconds, 0, kNoLimit);
  return util::Ok();
}

util::Status Bind(const http::Context& c, ManualScrapeParsePreviewRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("mediaIds", &r->MediaIDs).Status(); !bound) return bound;
  return EachRowID("mediaIds", r->MediaIDs);
}

util::Status BindTrimmedPathText(const http::Context& c, std::string_view key, std::string* out) {
  std::string raw;
  if (auto bound = http::Binder::Path(c).Optional(key, &raw).Status(); !bound) return bound;
  *out = util::TrimSpace(raw);
  return util::Ok();
}

util::Status Bind(const http::Context& c, ManualScrapeMovieRequest* r) {
  auto bound =
      http::Binder::JSONBody(c).Required("mediaId", &r->MediaID).Required("movieTmdbId", &r->MovieTmdbID).Status();
  if (!bound) return bound;
  return RowID("mediaId", r->MediaID);
}

util::Status Bind(const http::Context& c, ManualScrapeTVSeasonRequest* r) {
  auto bound = http::Binder::JSONBody(c)
                   .Required("seriesTmdbId", &r->SeriesTmdbID)
                   .Required("seasonNumber", &r->SeasonNumber)
                   .Status();
  if (!bound) return bound;
  if (auto v = InRange("seasonNumber", r->SeasonNumber, 1, kNoLimit); !v) return v;
  // The body parsed above, so it is an object within the depth limit.
  util::Json body = *util::ParseJson(c.Body());
  auto it = body.find("bindings");
  if (it == body.end() || it->is_null()) return Invalid("bindings is required");
  if (!it->is_array()) return Invalid("bindings must be a list");
  for (const util::Json& item : *it) {
    constexpr char kShape[] = "bindings must hold objects with mediaId and episodeNumber";
    if (!item.is_object()) return Invalid(kShape);
    auto media_id = item.find("mediaId");
    auto episode = item.find("episodeNumber");
    if (media_id == item.end() || episode == item.end() || !media_id->is_number_integer() ||
        !episode->is_number_integer()) {
      return Invalid(kShape);
    }
    ManualScrapeTVBindingRequest binding;
    if (!media_id->is_number_unsigned()) return RowID("bindings.mediaId", 0);
    binding.MediaID = media_id->get<uint64_t>();
    if (auto v = RowID("bindings.mediaId", binding.MediaID); !v) return v;
    if (episode->is_number_unsigned() ? episode->get<uint64_t>() > std::numeric_limits<int>::max()
                                      : episode->get<int64_t>() > std::numeric_limits<int>::max()) {
      return Invalid("bindings.episodeNumber is out of range");
    }
    if (episode->get<int64_t>() < 1) return Invalid("bindings.episodeNumber must be 1 or more");
    binding.EpisodeNumber = static_cast<int>(episode->get<int64_t>());
    r->Bindings.push_back(binding);
  }
  return util::Ok();
}

}  // namespace media::api
