#pragma once

#include <optional>

#include "util/error.h"

namespace mediameta::scraper {

// TMDB's "resource not found" answer (status 34) about one entry behind a
// TMDB client error, recognised by the error's text; never a service fault
// nor an unusable answer.
bool isTMDBRequestNotFoundError(const util::Error* error);
// A not-found answer of the episode (season) detail fetch.
bool isMissingTVEpisodeDetailError(const util::Error* error);
bool isMissingTVSeasonDetailError(const util::Error* error);

}  // namespace mediameta::scraper
