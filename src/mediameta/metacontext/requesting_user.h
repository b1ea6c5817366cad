#pragma once

#include <string>
#include <string_view>

#include "util/context.h"

namespace mediameta::metacontext {

// The user on whose behalf a metadata call runs, carried by the call's
// context from the catalogue side into the TMDB client, where the user's
// requests wait their own turn of the process's request limit.
util::Context WithRequestingUser(const util::Context& ctx, std::string_view user_id);
// The user, or "" when the context names none.
std::string RequestingUserFromContext(const util::Context& ctx);

}  // namespace mediameta::metacontext
