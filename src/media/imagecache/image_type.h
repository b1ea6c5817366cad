#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace media::imagecache {

// Bytes at the start of a file that tell its image type.
inline constexpr size_t kImageHeadBytes = 12;

// "image/jpeg", "image/png" or "image/webp" by the file's first bytes;
// nothing for any other content, whatever its name or the type it was sent as.
std::optional<std::string> SniffImageType(std::string_view head);

}  // namespace media::imagecache
