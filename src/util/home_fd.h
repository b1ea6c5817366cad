#pragma once

#include <string_view>

#include "util/beneath.h"

namespace util {

// The user's home as a folder descriptor (O_PATH), the start of every
// descent below it. The way to the home is the platform's and may pass
// links; below it OpenFollowingBeneath decides. EINVAL
// for an invalid user id.
FdResult OpenUserHome(std::string_view uid);

// The entry at the home-relative path `rel`, opened from the home with
// OpenFollowingBeneath.
FdResult OpenInUserHome(std::string_view uid, std::string_view rel, int flags);

}  // namespace util
