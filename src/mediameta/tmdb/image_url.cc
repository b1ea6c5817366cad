/*
 * Builds image addresses from host, size path and image path, reading the host from the
 * environment at each call and using kImageHost when it is blank.
 */
#include "mediameta/tmdb/image_url.h"

#include "util/config.h"
#include "util/text.h"

namespace mediameta::tmdb {

std::string OriginalImageBaseURL() {
  std::string host = util::Env("ZEQ_MOVIE_TMDB_IMAGE_HOST");
  std::string_view chosen = util::TrimSpace(host);
  return std::string(chosen.empty() ? kImageHost : chosen) + kOriginalImagePath;
}

std::string imageURL(std::string_view path) {
  if (util::TrimSpace(path).empty()) return "";
  return OriginalImageBaseURL() + std::string(path);
}

}  // namespace mediameta::tmdb
