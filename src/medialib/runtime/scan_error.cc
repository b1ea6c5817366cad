/*
 * Words the error that ended a pass for users and sorts outages from faults of the library, both
 * by testing the error against known kinds.
 */
#include "medialib/runtime/scan_error.h"

#include <fmt/format.h>

#include "medialib/domain/errors.h"
#include "medialib/domain/fs_error.h"
#include "medialib/scan/errors.h"
#include "mediameta/tmdb/service_fault.h"

namespace medialib::runner {

std::string FormatScanError(const util::Error* error) {
  if (error == nullptr) return "";
  if (error->Is(domain::kErrNotExist)) return "Scan directory does not exist.";
  if (error->Is(domain::kErrPermission)) return "Scan directory is not accessible. Please check permissions.";
  if (error->Is(domain::kErrPathNotDirectory)) return "Scan path is not a directory.";
  if (error->Is(scan::kErrVideoMetadataTimeout)) return "Failed to fetch video metadata: request timed out";
  if (error->Is(scan::kErrVideoMetadataFetchFailed)) {
    // The cause may come back empty; then the colon is left off too.
    std::string cause = mediameta::tmdb::ServiceFaultText(*error);
    return cause.empty() ? "Failed to fetch video metadata" : "Failed to fetch video metadata: " + cause;
  }
  return fmt::format("Scan failed: {}", error->message());
}

bool IsOutage(const util::Error& error, const scan::LibraryCatalogue& catalogue) {
  // The two metadata errors count as outages whatever the catalogue makes of them; for the rest,
  // anything it does not class as kFile does.
  return error.Is(scan::kErrVideoMetadataTimeout) || error.Is(scan::kErrVideoMetadataFetchFailed) ||
         catalogue.FailureKindOf(error) != media::command::FailureKind::kFile;
}

std::optional<util::Error> ScanContextDoneError(const util::Context& ctx) { return ctx.Err(); }

}  // namespace medialib::runner
