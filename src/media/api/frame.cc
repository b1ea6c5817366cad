// The handler frame: the caller's manager, the path id and the mapping of
// service errors to answers.
#include "http/path_id.h"
#include "http/response.h"
#include "media/api/handler.h"
#include "media/command/delete_errors.h"
#include "media/command/manual_scrape_target.h"
#include "media/command/rescrape_errors.h"
#include "media/domain/library_lookup.h"
#include "media/matchtask/errors.h"
#include "media/store/errors.h"

namespace media::api {

// Calls fn before returning, which lets the handlers' lambdas capture their locals by reference.
// fn must write the answer itself and not keep the Manager reference; it is not called when
// resolving fails.
void Handler::withMediaManager(http::Context& c, const std::function<void(const Manager&)>& fn) const {
  auto manager = resolveManager_(http::GetUserID(c));
  if (!manager) return http::InternalServerErrorWithError(c, manager.error());
  fn(**manager);
}

std::optional<uint64_t> parseMediaIDParam(http::Context& c) {
  auto id = http::PathID(c);
  if (id) return *id;
  // An id that fails as not-found gets the same 404 as a missing row; other id errors are invalid
  // input.
  if (id.error().Is(util::kErrNotFound)) {
    http::NotFound(c, "media not found");
  } else {
    respondInvalid(c, id.error());
  }
  return std::nullopt;
}

void respondInvalid(http::Context& c, const util::Error& error) { http::ValidationErrorWithError(c, error); }

void respondMediaReadError(http::Context& c, const util::Error& error) {
  if (error.Is(store::kErrRecordNotFound)) return http::NotFound(c, "media not found");
  // Sends the sentinel's own text, so the wording stays fixed whatever the error at hand says.
  if (error.Is(domain::kErrLibraryNotFound)) return http::NotFound(c, std::string(domain::kErrLibraryNotFound.text));
  http::InternalServerErrorWithError(c, error);
}

void respondMediaCommandError(http::Context& c, const util::Error& error, bool validation) {
  if (error.Is(store::kErrRecordNotFound)) return http::NotFound(c, "media not found");
  if (validation) return respondInvalid(c, error);
  http::InternalServerErrorWithError(c, error);
}

// The batch commands answer these two errors with 400.
bool isMediaDeleteValidationError(const util::Error& error) {
  return error.Is(command::kErrUnsupportedDeleteItemType) || error.Is(command::kErrInvalidMediaDeleteRequest);
}

bool isMediaRescrapeValidationError(const util::Error& error) {
  return error.Is(command::kErrUnsupportedRescrapeItemType) || error.Is(matchtask::kErrNoVideoMediaItemsForRescrape);
}

// Gathers the errors to be answered 400. A new sentinel that should count as invalid input must
// join this list, or respondMediaCommandError answers it with 500.
void respondManualScrapeCommandError(http::Context& c, const util::Error& error) {
  bool validation =
      error.Is(command::kErrUnsupportedManualScrapeItemType) || error.Is(command::kErrDuplicateManualScrapeMedia) ||
      error.Is(command::kErrDuplicateManualScrapeEpisode) || error.Is(command::kErrManualScrapeBindingsEmpty) ||
      error.Is(command::kErrInvalidManualScrapeTarget);
  respondMediaCommandError(c, error, validation);
}

}  // namespace media::api
