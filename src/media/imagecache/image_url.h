#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace media::imagecache {

// A checked image address: the address actually fetched, made of the
// configured image origin and the URL's path only. It is also the cache key,
// so that one image has one file whatever port the caller wrote.
struct ImageURL {
  std::string fetch_url;
};

// The origin ("https://host[:port]") and host name of TMDB's image service,
// as configured (ZEQ_MOVIE_TMDB_IMAGE_HOST or the built-in host).
struct ImageOrigin {
  std::string origin;
  std::string host;
};
ImageOrigin ConfiguredImageOrigin();

// Fails with kErrInvalidImageURL ("invalid image url: <reason>") unless the
// trimmed URL is https on the origin's host (any port) with a path other than
// "/" and without user info, query, fragment or any control character (NUL
// included).
util::Result<ImageURL> ValidateImageURL(std::string_view raw, const ImageOrigin& origin);

// The lower-case image extension of the URL's path (".png", ".svg", ".gif",
// ".jpg", ".jpeg", ".webp"), else ".img".
std::string ImageExt(std::string_view url_text);

// SHA-256 of the URL text in lower-case hex followed by its image extension.
std::string CacheFileName(std::string_view url_text);

}  // namespace media::imagecache
