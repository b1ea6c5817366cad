#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/context.h"

namespace mediameta::metacontext {

// The text the name parser reads in place of a file's full path, carried by
// the call's context from the catalogue side into the metadata provider.
// A blank path returns `ctx` unchanged; the stored path is trimmed.
util::Context WithParsePath(const util::Context& ctx, std::string_view path);
// The trimmed parse path; nothing when none or only a blank one is stored.
std::optional<std::string> ParsePathFromContext(const util::Context& ctx);

}  // namespace mediameta::metacontext
