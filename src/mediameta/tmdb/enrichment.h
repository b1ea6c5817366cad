#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/tmdb/search_candidate.h"
#include "mediameta/tmdb/webapi/movie.h"

namespace mediameta::tmdb {

// The years above 0, then the years of every release date, each once;
// unchanged without details or appended release dates.
std::vector<int64_t> appendMovieReleaseYears(const std::vector<int64_t>& years, const webapi::MovieDetails* movie);

// The candidate's titles and the raw texts trimmed, each once ignoring
// case, without the candidate's own titles.
std::vector<std::string> mergeCandidateTitles(const std::vector<std::string>& raw, const SearchCandidate& candidate);

}  // namespace mediameta::tmdb
