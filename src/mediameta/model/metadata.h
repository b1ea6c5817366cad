#pragma once

#include <optional>

#include "mediameta/model/media_kind.h"
#include "mediameta/model/movie_info.h"
#include "mediameta/model/tv_info.h"

namespace mediameta::model {

// The TMDB client's answer for one film, series, season or episode.
struct Metadata {
  MediaKind Kind;
  std::optional<MovieInfo> Movie;
  std::optional<TVInfo> TV;
};

}  // namespace mediameta::model
