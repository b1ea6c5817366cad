#pragma once

#include <optional>

#include "util/context.h"
#include "util/error.h"

namespace medialib::scan {

// The error that ends the whole pass when building a file's items, or
// reading its facts again, failed with `error`; none when the failure is
// the file's own, to be recorded against it.
std::optional<util::Error> PassEndingBuildError(const util::Context& ctx, const util::Error& error);

}  // namespace medialib::scan
