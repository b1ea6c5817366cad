#pragma once

#include <expected>
#include <string_view>

#include "util/unique_fd.h"

namespace util {

// A descriptor, or the errno of the failed open.
using FdResult = std::expected<UniqueFd, int>;

// The symbolic links one resolution below a home follows at most.
inline constexpr int kMaxLinks = 40;

// The entry at `rel` below the home `home`, opened with O_NOFOLLOW |
// O_CLOEXEC and `flags`, one path element at a time, each relative to the
// descriptor of the folder before it, so that no path string is resolved
// again between a check and its use. `rel` is cleaned lexically first ("/"
// and "" name the home itself), so ".." never climbs above it. Every
// symbolic link on the way is resolved inside the home: a relative target
// may not climb above it, an absolute one must lie in `home_path` (the
// home's absolute path) and is read from the home descriptor. Fails with
// EXDEV for a link that leads out and with ELOOP after kMaxLinks links. Uses
// openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) where the kernel has it
// and the way holds no link.
FdResult OpenFollowingBeneath(int home, std::string_view home_path, std::string_view rel, int flags);

}  // namespace util
