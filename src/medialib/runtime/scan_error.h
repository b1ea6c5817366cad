#pragma once

#include <optional>
#include <string>

#include "util/context.h"
#include "util/error.h"

namespace medialib::runner {

// The short English text users see for the error that ended a pass; ""
// for none. Looks through wrapping.
std::string FormatScanError(const util::Error* error);
inline std::string FormatScanError(const util::Status& outcome) {
  return outcome ? std::string() : FormatScanError(&outcome.error());
}

// The context's own error when it was cancelled or expired; none while it
// runs, whatever `error` says.
std::optional<util::Error> ScanContextDoneError(const util::Context& ctx);

}  // namespace medialib::runner
