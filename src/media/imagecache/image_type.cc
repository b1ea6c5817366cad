/*
 * Recognises an image by comparing its first bytes with the signatures of the supported formats.
 */
#include "media/imagecache/image_type.h"

namespace media::imagecache {

std::optional<std::string> SniffImageType(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) return "image/png";
  // The length check keeps substr within bounds; bytes 4 to 7 hold the RIFF size, which differs
  // between files.
  if (head.size() >= kImageHeadBytes && head.starts_with("RIFF"sv) && head.substr(8, 4) == "WEBP"sv) {
    return "image/webp";
  }
  return std::nullopt;
}

}  // namespace media::imagecache
