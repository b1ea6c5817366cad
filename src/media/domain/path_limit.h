#pragma once

#include <cstddef>

namespace media::domain {

// The longest path, in bytes, that a row may hold: an entry of a path index
// holds some 2,700 bytes, the longest user id included.
inline constexpr size_t kMaxCataloguePathBytes = 2048;

}  // namespace media::domain
