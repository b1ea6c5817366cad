#pragma once

#include "util/error.h"

namespace media::command {

// A trash, restore or delete request without ids or paths, or with id 0.
inline constexpr util::ErrorId kErrInvalidMediaDeleteRequest{"invalid media delete request"};
// A folder item asked to be restored, or trashed where folder items are refused.
inline constexpr util::ErrorId kErrUnsupportedDeleteItemType{"unsupported media item type for delete"};

}  // namespace media::command
