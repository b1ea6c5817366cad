#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "media/command/manual_scrape_target.h"
#include "media/domain/media_list_query.h"
#include "util/error.h"

namespace media::api {

// The page of a list as the answer echoes it.
struct RelatedMediaPaginationMeta;

// The page and the query of lists, facets and the trash; the query's keys
// are those of its description.
struct ListMediaRequest {
  int Offset = 0;
  int Limit = domain::kDefaultMediaListLimit;
  domain::MediaListQuery Query;

  // The normalised query when it keeps the rules of lists and facets across
  // fields.
  util::Result<domain::NormalizedMediaListQuery> Validate() const;
  // Validate, and the trash takes neither a library, a filter nor the
  // extended filters.
  util::Result<domain::NormalizedMediaListQuery> ValidateDeletedList() const;
  domain::PaginationMeta Pagination() const;
};

struct SearchMediaRequest {
  std::string Keyword;
};

struct ListRelatedMediaRequest {
  std::string ParentTmdbID;
  int Offset = 0;
  std::optional<int> Limit;

  // Limit 0 when absent; the total is the handler's to fill.
  RelatedMediaPaginationMeta Pagination() const;
};

struct ListDirectoryChildrenRequest {
  uint64_t ParentID = 0;
};

struct FolderViewRequest {
  std::string FolderPath;
  int Offset = 0;
  int Limit = domain::kDefaultMediaListLimit;
  domain::MediaCategory Category;
  domain::MediaListSort Sort;

  // Only the category and the sort, normalised.
  domain::NormalizedMediaListQuery Query() const;
  domain::PaginationMeta Pagination() const;
};

struct GetRecentPlayedMediaRequest {
  std::string TmdbID;
};

struct ManualScrapeSearchRequest {
  std::string Keyword;
  std::string Kind;
  int Year = 0;
  int Limit = 100;
};

// The most ids, paths or bindings one request may name.
inline constexpr size_t kMaxBatchItems = 500;
// The body of a list of paths, a kilobyte a path; the other routes take
// the server's default, which holds kMaxBatchItems ids or bindings.
inline constexpr size_t kMaxPathListBodyBytes = kMaxBatchItems << 10;

struct BatchMediaIDsRequest {
  std::vector<uint64_t> IDs;
};

struct BatchMediaPathsRequest {
  std::vector<std::string> Paths;
};

// Absent keys and JSON nulls leave that part of the state as it is.
struct UpdateWatchStateRequest {
  std::optional<int64_t> ProgressSeconds;
  std::optional<std::string> SelectedSubtitleID;
  std::optional<std::string> SelectedAudioID;
};

struct ManualScrapeParsePreviewRequest {
  std::vector<uint64_t> MediaIDs;
};

struct ManualScrapeMovieRequest {
  uint64_t MediaID = 0;
  std::string MovieTmdbID;
};

struct ManualScrapeTVBindingRequest {
  uint64_t MediaID = 0;
  int EpisodeNumber = 0;
};

struct ManualScrapeTVSeasonRequest {
  std::string SeriesTmdbID;
  int SeasonNumber = 0;
  std::vector<ManualScrapeTVBindingRequest> Bindings;
};

// Binding from the query string or the JSON body with each record's rules;
// a failure carries util::kErrInvalidRequest and a short English detail.
util::Status Bind(const http::Context& c, ListMediaRequest* r);
util::Status Bind(const http::Context& c, SearchMediaRequest* r);
util::Status Bind(const http::Context& c, ListRelatedMediaRequest* r);
util::Status Bind(const http::Context& c, ListDirectoryChildrenRequest* r);
util::Status Bind(const http::Context& c, FolderViewRequest* r);
util::Status Bind(const http::Context& c, GetRecentPlayedMediaRequest* r);
util::Status Bind(const http::Context& c, ManualScrapeSearchRequest* r);
util::Status Bind(const http::Context& c, BatchMediaIDsRequest* r);
util::Status Bind(const http::Context& c, BatchMediaPathsRequest* r);
util::Status Bind(const http::Context& c, UpdateWatchStateRequest* r);
util::Status Bind(const http::Context& c, ManualScrapeParsePreviewRequest* r);
util::Status Bind(const http::Context& c, ManualScrapeMovieRequest* r);
util::Status Bind(const http::Context& c, ManualScrapeTVSeasonRequest* r);
// The path parameter `key` trimmed of blanks; empty when absent.
util::Status BindTrimmedPathText(const http::Context& c, std::string_view key, std::string* out);

std::vector<command::ManualScrapeTVBinding> mapManualScrapeTVBindingRequests(
    const std::vector<ManualScrapeTVBindingRequest>& bindings);

}  // namespace media::api
