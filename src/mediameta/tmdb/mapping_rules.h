#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mediameta/tmdb/webapi/common.h"
#include "mediameta/tmdb/webapi/movie.h"
#include "mediameta/tmdb/webapi/tv.h"

namespace mediameta::tmdb {

// The small rules shared by every mapping of TMDB answers.

// A TMDB runtime in minutes as seconds; one too long for the seconds to hold
// comes of a broken answer and counts as unknown (0).
int64_t runtimeSeconds(int64_t minutes);

// The first four bytes as a decimal integer (a sign allowed); 0 otherwise.
int64_t parseYearFromDate(std::string_view date);

// The region subtag of a language tag, upper-cased: the first subtag after
// the language of two letters or three digits ("zh-Hant-TW" gives "TW");
// "" when there is none.
std::string parseCountryFromLanguage(std::string_view language);

std::string pickLanguage(const webapi::MovieDetails& movie);
std::string pickTVLanguage(const webapi::TVDetails& series);

struct ratingEntry {
  std::string country;
  std::string rating;
};

// The rating of the region, else of US, CN, GB, HK in that order, else the
// first; "" without entries.
std::string selectPreferredRating(const std::vector<ratingEntry>& entries, std::string_view region);
std::string pickContentRating(const webapi::MovieDetails& movie, std::string_view region);
std::string pickTVContentRating(const webapi::TVDetails& series, std::string_view region);

// Blank names and combined names ("Action & Adventure") are dropped.
bool shouldKeepGenreName(std::string_view name);
std::vector<std::string> pickGenreNames(const std::vector<webapi::Genre>& genres);

// Production countries, then origin countries, upper-cased, each once.
std::vector<std::string> pickRegionCodes(const std::vector<webapi::ProductionCountry>& production,
                                         const std::vector<std::string>& origin);

// The id of the series' season of that number (1 or more); "" otherwise.
std::string findSeasonIDByNumber(const webapi::TVDetails& series, int64_t season);

// The episode count of the series' first season of that number (1 or more); 0 otherwise.
int64_t seasonEpisodeCountByNumber(const webapi::TVDetails& series, int64_t season);

}  // namespace mediameta::tmdb
