#pragma once

#include "util/error.h"

namespace mediameta::tmdb {

// Above 0, else "invalid season number: %d".
util::Status validateSeasonNumber(int season);
// The season first, then the episode above 0, else "invalid episode number: %d".
util::Status validateEpisodeRequest(int season, int episode);

}  // namespace mediameta::tmdb
