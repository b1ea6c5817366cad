#pragma once

#include <optional>
#include <string>

#include "medialib/scan/library_catalogue.h"
#include "util/context.h"
#include "util/error.h"

namespace medialib::runner {

// The short English text users see for the error that ended a pass; ""
// for none. Looks through wrapping.
std::string FormatScanError(const util::Error* error);
inline std::string FormatScanError(const util::Status& outcome) {
  return outcome ? std::string() : FormatScanError(&outcome.error());
}

// Whether the error that ended a pass is an outage of the database or of
// TMDB rather than a fault of the library: the pass is worth trying again soon.
bool IsOutage(const util::Error& error, const scan::LibraryCatalogue& catalogue);

// The context's own error when it was cancelled or expired; none while it
// runs, whatever `error` says.
std::optional<util::Error> ScanContextDoneError(const util::Context& ctx);

}  // namespace medialib::runner
