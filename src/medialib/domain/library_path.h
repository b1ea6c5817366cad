#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace medialib::domain {

// How a path A relates to a path B.
enum class PathConflictType : int {
  kPathConflictNone = 0,      // they do not overlap
  kPathConflictSame = 1,      // A equals B
  kPathConflictInside = 2,    // A lies inside B
  kPathConflictContains = 3,  // A contains B
};

// The normalised form of a library path: trimmed, rooted at "/", cleaned
// lexically (so ".." never climbs above the home), without a trailing "/".
// An empty or all-blank path gives "".
std::string NormalizeScanPath(std::string_view path);

// NormalizeScanPath, failing with kErrPathRequired when nothing is left.
util::Result<std::string> NormalizeAndValidatePath(std::string_view path);

// Succeeds when the home-relative path names a folder of the user's home,
// symbolic links followed as long as they stay in the home. Otherwise
// "scan path unavailable: <path>: <cause>" (the cause keeps its file-system
// identity) or "scan path is not directory: <path>: path is not a directory".
util::Status ValidatePathExists(std::string_view user_id, std::string_view path);

// The relation of A to B after normalising both.
PathConflictType GetPathConflictType(std::string_view a, std::string_view b);

// The answer to a new library path `p` that relates to the library `id` at
// `library_path` by `conflict`; none when they do not overlap.
std::optional<util::Error> PathConflictError(std::string_view p, std::string_view library_path, uint64_t id,
                                             PathConflictType conflict);

}  // namespace medialib::domain
