/*
 * Turns the query, path or JSON body of a request into typed structs, and refuses values outside
 * the rules before a handler passes them to a service. The Bind overloads first let http::Binder
 * read the keys and stop on its status; where a field needs more, range, row id and batch checks
 * follow. Those checks fail with util::kErrInvalidRequest and a text naming the key. A struct may
 * be partly filled when Bind fails, so it is to be used only after success. The list requests then
 * derive their normalized query and page from the bound fields.
 */
#include "media/api/requests.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_set>

#include "http/binding.h"
#include "media/api/responses.h"
#include "util/json.h"
#include "util/json_record.h"
#include "util/text.h"

namespace media::api {
namespace {
namespace requests_cc {

std::unexpected<util::Error> Invalid(std::string detail) {
  return util::Fail(util::Error(std::move(detail), util::kErrInvalidRequest));
}

// Both bounds are allowed values. With 0 and 500 for "limit", 501 gives "limit must be between 0
// and 500"; with kNoLimit as the upper bound, an offset of -1 gives "offset must be 0 or more".
util::Status InRange(std::string_view key, int64_t value, int64_t low, int64_t high) {
  if (value >= low && value <= high) return util::Ok();
  if (high == std::numeric_limits<int64_t>::max()) {
    return Invalid(std::string(key) + " must be " + std::to_string(low) + " or more");
  }
  return Invalid(std::string(key) + " must be between " + std::to_string(low) + " and " + std::to_string(high));
}

// Doubles as the mark for "no upper bound": InRange compares high with this same value to choose
// its shorter message.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Row ids are signed 64-bit in the database; a larger one names no row.
constexpr uint64_t kMaxRowID = std::numeric_limits<int64_t>::max();

constexpr std::string_view kCategories[] = {domain::kMediaCategoryAll, domain::kMediaCategoryMovie,
                                            domain::kMediaCategoryTV, domain::kMediaCategoryOther};

// The values each enumerated key of a list query allows besides the empty
// text.
const std::map<std::string_view, std::vector<std::string_view>> kListQueryValues = {
    {"source", {domain::kMediaListSourceAll, domain::kMediaListSourceLibrary}},
    {"filter",
     {domain::kMediaListFilterRecent, domain::kMediaListFilterFavorite, domain::kMediaListFilterWatched,
      domain::kMediaListFilterContinue}},
    {"category", {std::begin(kCategories), std::end(kCategories)}},
    {"matchStatus", {domain::kMediaMatchStatusMatched, domain::kMediaMatchStatusUnmatched}},
    {"watchStatus", {domain::kMediaWatchStatusWatched, domain::kMediaWatchStatusUnwatched}},
    {"sort", domain::MediaListSortNames(true)},
};

// A key that was not sent adds nothing to bound, which keeps "absent" apart from a sent zero or
// empty text when the record is decoded.
template <typename V>
void BindInto(http::Binder& b, const std::string& key, util::Json& bound) {
  std::optional<V> value;
  b.Optional(key, &value);
  if (value) bound[key] = *value;
}

// Binds each field of a described record of texts and whole numbers from
// the query key its description gives, as Optional does, in the
// description's order; a text whose key has `values` must be empty or one
// of them.
template <typename T>
void OptionalFields(http::Binder& b, const std::map<std::string_view, std::vector<std::string_view>>& values, T* out) {
  // Static inside a template, so the schema is built once for each record type and then shared by
  // later requests; it is const and only read.
  static const util::Json properties = util::SchemaOf<T>()["properties"];
  util::Json bound = util::Json::object();
  for (const auto& [key, schema] : properties.items()) {
    if (schema["type"] != "string") {
      // A minimum in the schema is taken as the mark of an unsigned field. A signed field given a
      // minimum would be parsed as unsigned here and lose its negative values.
      schema.contains("minimum") ? BindInto<uint64_t>(b, key, bound) : BindInto<int64_t>(b, key, bound);
      continue;
    }
    BindInto<std::string>(b, key, bound);
    if (auto allowed = values.find(key); allowed != values.end()) {
      // An absent text is looked at as the empty one, so leaving out an enumerated key is not
      // refused.
      b.OneOf(key, bound.value(key, std::string()), allowed->second);
    }
  }
  // Runs even when the binder has already met a bad value, so the caller has to check b.Status()
  // before it trusts *out.
  for (const auto& entry : util::RecordOf<T>().entries()) entry.decode(bound, "", *out);
}

util::Status RowID(std::string_view key, uint64_t id) {
  // Zero is refused as well as anything above 9223372036854775807, since both ends of the check
  // are tested on the unsigned value.
  if (id >= 1 && id <= kMaxRowID) return util::Ok();
  return Invalid(std::string(key) + " must be between 1 and " + std::to_string(kMaxRowID));
}

util::Status AtMostBatch(std::string_view key, size_t count) {
  if (count <= kMaxBatchItems) return util::Ok();
  return Invalid(std::string(key) + " must hold at most " + std::to_string(kMaxBatchItems) + " items");
}

// Checks the ids, then keeps each once, where it first came.
util::Status UniqueRowIDs(std::string_view key, std::vector<uint64_t>* ids) {
  // The cap is on the list as sent, repeats included, so the loop below never works through more
  // than kMaxBatchItems ids.
  if (auto capped = AtMostBatch(key, ids->size()); !capped) return capped;
  std::unordered_set<uint64_t> seen;
  std::vector<uint64_t> unique;
  for (uint64_t id : *ids) {
    if (id == 0 || id > kMaxRowID) {
      return Invalid(std::string(key) + " must hold numbers between 1 and " + std::to_string(kMaxRowID));
    }
    // insert reports true only for an id's first appearance, so 5, 3, 5 becomes 5, 3. The result
    // is built aside, which leaves *ids as it was if a later id is refused.
    if (seen.insert(id).second) unique.push_back(id);
  }
  *ids = std::move(unique);
  return util::Ok();
}

}  // namespace requests_cc
}  // namespace

util::Result<domain::NormalizedMediaListQuery> ListMediaRequest::Validate() const {
  return domain::ValidateMediaListQuery(Query);
}

// Applies the ordinary list rules first, then refuses what the trash list does not take: the
// library source, a filter, and the language, region, resolution and status filters. Category,
// year and sort are not refused here.
util::Result<domain::NormalizedMediaListQuery> ListMediaRequest::ValidateDeletedList() const {
  auto q = Validate();
  if (!q) return q;
  if (q->Source == domain::kMediaListSourceLibrary) {
    return requests_cc::Invalid("source=library is not supported for trash list");
  }
  if (!q->Filter.empty()) return requests_cc::Invalid("filter is not supported for trash list");
  if (!q->Language.empty() || !q->Region.empty() || !q->Resolution.empty() || !q->MatchStatus.empty() ||
      !q->WatchStatus.empty()) {
    return requests_cc::Invalid("extended filters are not supported for trash list");
  }
  return q;
}

domain::PaginationMeta ListMediaRequest::Pagination() const { return domain::PaginationMeta::Of(Offset, Limit); }

RelatedMediaPaginationMeta ListRelatedMediaRequest::Pagination() const {
  // The last 0 is the total, which ListRelatedMedia fills in after its read. A limit that was not
  // sent becomes 0.
  return RelatedMediaPaginationMeta{Offset, Limit.value_or(0), 0};
}

domain::NormalizedMediaListQuery FolderViewRequest::Query() const {
  // Fields not named here keep their defaults, and the return converts the raw query to the
  // normalized type without going through ValidateMediaListQuery. The category and sort have
  // therefore to be checked in Bind.
  return domain::MediaListQuery{.Category = Category, .Sort = Sort};
}

domain::PaginationMeta FolderViewRequest::Pagination() const { return domain::PaginationMeta::Of(Offset, Limit); }

std::vector<command::ManualScrapeTVBinding> mapManualScrapeTVBindingRequests(
    const std::vector<ManualScrapeTVBindingRequest>& bindings) {
  std::vector<command::ManualScrapeTVBinding> out;
  out.reserve(bindings.size());
  for (const auto& b : bindings) out.push_back({b.MediaID, b.EpisodeNumber});
  return out;
}

util::Status Bind(const http::Context& c, ListMediaRequest* r) {
  http::Binder b = http::Binder::Query(c);
  b.Optional("offset", &r->Offset).Optional("limit", &r->Limit);
  requests_cc::OptionalFields(b, requests_cc::kListQueryValues, &r->Query);
  // The status is read once after all the keys, so the range checks below see only values that
  // were parsed.
  if (auto bound = b.Status(); !bound) return bound;
  if (auto v = requests_cc::InRange("offset", r->Offset, 0, requests_cc::kNoLimit); !v) return v;
  if (auto v = requests_cc::InRange("limit", r->Limit, 0, domain::kMaxMediaListLimit); !v) return v;
  if (auto v = requests_cc::InRange("year", r->Query.Year, 0, 9999); !v) return v;
  // Only the upper end is checked: unlike the ids that go through RowID, a library id of 0 is
  // accepted.
  if (r->Query.LibraryID > requests_cc::kMaxRowID) {
    return requests_cc::Invalid("libraryId must be " + std::to_string(requests_cc::kMaxRowID) + " or less");
  }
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
  if (auto v = requests_cc::InRange("offset", r->Offset, 0, requests_cc::kNoLimit); !v) return v;
  // The range applies only to a limit that was sent; 0 is allowed, and is also what Pagination
  // uses for an absent one.
  if (r->Limit) return requests_cc::InRange("limit", *r->Limit, 0, 500);
  return util::Ok();
}

util::Status Bind(const http::Context& c, ListDirectoryChildrenRequest* r) {
  if (auto bound = http::Binder::Query(c).Required("parentId", &r->ParentID).Status(); !bound) return bound;
  return requests_cc::RowID("parentId", r->ParentID);
}

util::Status Bind(const http::Context& c, FolderViewRequest* r) {
  http::Binder b = http::Binder::Query(c);
  // The order of the chain matters: each OneOf reads the field that the Optional just before it
  // fills. Since C++17 the call on the left is finished before the next call's arguments are
  // evaluated.
  b.Optional("folderPath", &r->FolderPath)
      .Optional("offset", &r->Offset)
      .Optional("limit", &r->Limit)
      .Optional("category", &r->Category)
      .OneOf("category", r->Category, requests_cc::kCategories)
      .Optional("sort", &r->Sort)
      .OneOf("sort", r->Sort, domain::MediaListSortNames(false));
  if (auto bound = b.Status(); !bound) return bound;
  if (auto v = requests_cc::InRange("offset", r->Offset, 0, requests_cc::kNoLimit); !v) return v;
  return requests_cc::InRange("limit", r->Limit, 0, domain::kMaxMediaListLimit);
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
  if (auto v = requests_cc::InRange("year", r->Year, 0, 9999); !v) return v;
  // Unlike the list limits, 0 is refused. A limit that was not sent is checked too, so the
  // struct's default has to lie between 1 and 200.
  return requests_cc::InRange("limit", r->Limit, 1, 200);
}

util::Status Bind(const http::Context& c, BatchMediaIDsRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("ids", &r->IDs).Status(); !bound) return bound;
  return requests_cc::UniqueRowIDs("ids", &r->IDs);
}

util::Status Bind(const http::Context& c, BatchMediaPathsRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("paths", &r->Paths).Status(); !bound) return bound;
  if (auto capped = requests_cc::AtMostBatch("paths", r->Paths.size()); !capped) return capped;
  // Paths are kept as sent: repeats stay, and only a path with no characters at all is refused.
  for (const std::string& path : r->Paths) {
    if (path.empty()) return requests_cc::Invalid("paths must not hold empty paths");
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
  // Each field is optional, so the range is checked only for a progress that was sent; 0 is a
  // valid position.
  if (r->ProgressSeconds) return requests_cc::InRange("progressSeconds", *r->ProgressSeconds, 0, requests_cc::kNoLimit);
  return util::Ok();
}

util::Status Bind(const http::Context& c, ManualScrapeParsePreviewRequest* r) {
  if (auto bound = http::Binder::JSONBody(c).Required("mediaIds", &r->MediaIDs).Status(); !bound) return bound;
  // PreviewManualScrapeParse relies on this: it compares the number of rows with the number of
  // ids, and 7, 7 would find one row for two ids and be taken for a missing record.
  return requests_cc::UniqueRowIDs("mediaIds", &r->MediaIDs);
}

// Succeeds with empty text when the key is absent or blank, so callers that need a value test for
// that themselves. On failure *out is left as it was.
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
  return requests_cc::RowID("mediaId", r->MediaID);
}

util::Status Bind(const http::Context& c, ManualScrapeTVSeasonRequest* r) {
  auto bound = http::Binder::JSONBody(c)
                   .Required("seriesTmdbId", &r->SeriesTmdbID)
                   .Required("seasonNumber", &r->SeasonNumber)
                   .Status();
  if (!bound) return bound;
  if (auto v = requests_cc::InRange("seasonNumber", r->SeasonNumber, 1, requests_cc::kNoLimit); !v) return v;
  // The body parsed above, so it is an object within the depth limit.
  util::Json body = *util::ParseJson(c.Body());
  auto it = body.find("bindings");
  // An explicit null counts as missing, while an empty list passes and leaves no bindings.
  if (it == body.end() || it->is_null()) return requests_cc::Invalid("bindings is required");
  if (!it->is_array()) return requests_cc::Invalid("bindings must be a list");
  if (auto capped = requests_cc::AtMostBatch("bindings", it->size()); !capped) return capped;
  for (const util::Json& item : *it) {
    constexpr char kShape[] = "bindings must hold objects with mediaId and episodeNumber";
    if (!item.is_object()) return requests_cc::Invalid(kShape);
    auto media_id = item.find("mediaId");
    auto episode = item.find("episodeNumber");
    // Numbers in quotes and numbers with a fraction part, such as 2.0, fail this check; signed and
    // unsigned whole numbers both pass.
    if (media_id == item.end() || episode == item.end() || !media_id->is_number_integer() ||
        !episode->is_number_integer()) {
      return requests_cc::Invalid(kShape);
    }
    ManualScrapeTVBindingRequest binding;
    // The parser stores whole numbers from 0 up as unsigned, so one that is not unsigned is
    // negative. RowID is called with 0 only to get its usual range message.
    if (!media_id->is_number_unsigned()) return requests_cc::RowID("bindings.mediaId", 0);
    binding.MediaID = media_id->get<uint64_t>();
    if (auto v = requests_cc::RowID("bindings.mediaId", binding.MediaID); !v) return v;
    // Each kind is compared in its own type: 18446744073709551615 read as signed would turn into
    // -1 and slip under the upper bound, to be reported as too small instead of out of range.
    if (episode->is_number_unsigned() ? episode->get<uint64_t>() > std::numeric_limits<int>::max()
                                      : episode->get<int64_t>() > std::numeric_limits<int>::max()) {
      return requests_cc::Invalid("bindings.episodeNumber is out of range");
    }
    if (episode->get<int64_t>() < 1) return requests_cc::Invalid("bindings.episodeNumber must be 1 or more");
    // Both bounds have been checked by now, so the value lies between 1 and the largest int and
    // the cast changes nothing.
    binding.EpisodeNumber = static_cast<int>(episode->get<int64_t>());
    r->Bindings.push_back(binding);
  }
  return util::Ok();
}

}  // namespace media::api
