// Fuzzes the check of poster addresses: what it accepts is fetched from the
// image host, which decodes the path once more, so every accepted path part
// must read, after one decoding, as a plain name of the image service.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "media/imagecache/errors.h"
#include "media/imagecache/image_url.h"
#include "util/percent_decode.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const media::imagecache::ImageOrigin kOrigin{"https://image.tmdb.org", "image.tmdb.org"};
  auto url = media::imagecache::ValidateImageURL(fuzz::AsText(data, size), kOrigin);
  if (!url) {
    FUZZ_CHECK(url.error().Is(media::imagecache::kErrInvalidImageURL));
    return 0;
  }
  FUZZ_CHECK(url->fetch_url.starts_with(kOrigin.origin + "/"));
  std::string_view path = std::string_view(url->fetch_url).substr(kOrigin.origin.size() + 1);
  std::vector<std::string> parts = util::Split(path, "/");
  FUZZ_CHECK(parts.size() == 4);
  for (const std::string& raw : parts) {
    std::optional<std::string> part = util::PercentDecode(raw);
    FUZZ_CHECK(part && !part->empty() && *part != "." && *part != "..");
    for (unsigned char c : *part) FUZZ_CHECK(c >= 0x20 && c < 0x7f && c != '%' && c != '/' && c != '\\');
  }
  return 0;
}
