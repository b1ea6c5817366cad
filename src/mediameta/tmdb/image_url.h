#pragma once

#include <string>
#include <string_view>

namespace mediameta::tmdb {

// TMDB's image service; ZEQ_MOVIE_TMDB_IMAGE_HOST replaces the host (tests
// point it at a local server).
inline constexpr char kImageHost[] = "https://image.tmdb.org";
inline constexpr char kOriginalImagePath[] = "/t/p/original";

// The image service address of the size "original": host + "/t/p/original".
std::string OriginalImageBaseURL();

// The "original" address of a TMDB image path, joined as received; "" for a
// blank path.
std::string imageURL(std::string_view path);

}  // namespace mediameta::tmdb
