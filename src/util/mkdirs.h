#pragma once

#include <sys/types.h>

#include <string_view>

#include "util/error.h"

namespace util {

// Creates `dir` and its missing parents, each with exactly `mode` (the
// process umask does not narrow it); folders that exist already are left as
// they are. Fails when a part of the path is no folder or cannot be made.
Status MakeDirs(std::string_view dir, mode_t mode = 0755);

}  // namespace util
