#pragma once

#include <string_view>

#include "util/context.h"

namespace media::mediametactx {

// Tells the metadata provider to parse the file's path relative to the
// user's home instead of its full path; the context is returned unchanged
// when the path does not lie below the home.
util::Context WithParsePath(const util::Context& ctx, std::string_view user_id, std::string_view path);

}  // namespace media::mediametactx
