/*
 * Turns fields of decoded TMDB answers into plain values: seconds, years, languages, ratings,
 * genres, regions and season data. The functions hold no state and report no errors; an empty
 * string, an empty list or 0 stands for "unknown". Both content rating pickers flatten their
 * answer into country and rating pairs, then leave the choice to selectPreferredRating. Country
 * codes are trimmed and upper-cased before they are compared, so the comparisons themselves can be
 * exact.
 */
#include "mediameta/tmdb/mapping_rules.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "mediaprobe/lang/language_code.h"
#include "util/text.h"

namespace mediameta::tmdb {
namespace {
namespace mapping_rules_cc {

std::string TrimUpper(std::string_view s) { return util::ToUpper(util::TrimSpace(s)); }

bool IsRegionSubtag(std::string_view s) {
  // The predicates take unsigned char because isalpha and isdigit are undefined for negative char
  // values, which bytes of non-ASCII text can be.
  auto all = [&](auto pred) { return std::all_of(s.begin(), s.end(), pred); };
  return (s.size() == 2 && all([](unsigned char c) { return std::isalpha(c) != 0; })) ||
         (s.size() == 3 && all([](unsigned char c) { return std::isdigit(c) != 0; }));
}

}  // namespace mapping_rules_cc
}  // namespace

int64_t runtimeSeconds(int64_t minutes) {
  // Tested before multiplying, since signed overflow is undefined. The limit is 153722867280912930
  // minutes; one more gives 0. Negative runtimes within the range pass through, so -5 gives -300.
  constexpr int64_t kLongest = std::numeric_limits<int64_t>::max() / 60;
  return minutes > kLongest || minutes < -kLongest ? 0 : minutes * 60;
}

int64_t parseYearFromDate(std::string_view date) {
  // Without this, a short text such as "199" would be read as the year 199. "2021-05-01" gives
  // 2021.
  if (date.size() < 4) return 0;
  return util::ParseInt64(date.substr(0, 4)).value_or(0);
}

std::string parseCountryFromLanguage(std::string_view language) {
  std::vector<std::string> parts = util::Split(language, "-");
  // Starts after the language itself, which would pass the two-letter test: "pt-BR" must give
  // "BR", not "PT".
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string_view part = util::TrimSpace(parts[i]);
    if (mapping_rules_cc::IsRegionSubtag(part)) return util::ToUpper(part);
  }
  return "";
}

std::string pickLanguage(const webapi::MovieDetails& movie) {
  // A non-empty original language decides alone: its normalized form is returned even if empty,
  // and the spoken languages are not tried.
  if (!movie.original_language.empty()) return mediaprobe::lang::NormalizeISO6391LanguageCode(movie.original_language);
  for (const webapi::SpokenLanguage& spoken : movie.spoken_languages) {
    std::string code = mediaprobe::lang::NormalizeISO6391LanguageCode(spoken.iso_639_1);
    if (!code.empty()) return code;
  }
  return "";
}

std::string pickTVLanguage(const webapi::TVDetails& series) {
  if (!series.original_language.empty()) {
    return mediaprobe::lang::NormalizeISO6391LanguageCode(series.original_language);
  }
  // Just the first listed language is tried, whereas pickLanguage goes on until a spoken language
  // normalizes to something.
  if (!series.languages.empty()) return mediaprobe::lang::NormalizeISO6391LanguageCode(series.languages.front());
  return "";
}

std::string selectPreferredRating(const std::vector<ratingEntry>& entries, std::string_view region) {
  // Compares exactly, so entries must carry trimmed, upper-case countries. The pointer points into
  // `entries`.
  auto first_of = [&](std::string_view country) -> const ratingEntry* {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ratingEntry& e) { return e.country == country; });
    return it == entries.end() ? nullptr : &*it;
  };
  std::string wanted = mapping_rules_cc::TrimUpper(region);
  if (!wanted.empty()) {
    if (const ratingEntry* e = first_of(wanted)) return e->rating;
  }
  // With region "DE" and entries for FR, GB and US, this gives the US rating, whatever the order
  // of the entries.
  for (const char* country : {"US", "CN", "GB", "HK"}) {
    if (const ratingEntry* e = first_of(country)) return e->rating;
  }
  return entries.empty() ? "" : entries.front().rating;
}

std::string pickContentRating(const webapi::MovieDetails& movie, std::string_view region) {
  if (!movie.release_dates) return "";
  std::vector<ratingEntry> entries;
  for (const webapi::MovieReleaseDatesResult& result : movie.release_dates->results) {
    std::string country = mapping_rules_cc::TrimUpper(result.iso_3166_1);
    for (const webapi::MovieReleaseDate& date : result.release_dates) {
      std::string_view certification = util::TrimSpace(date.certification);
      // A country can have several releases. Blank certifications are skipped, so US with "" and
      // then "PG-13" yields "PG-13".
      if (!certification.empty()) entries.push_back({country, std::string(certification)});
    }
  }
  return selectPreferredRating(entries, region);
}

std::string pickTVContentRating(const webapi::TVDetails& series, std::string_view region) {
  if (!series.content_ratings) return "";
  std::vector<ratingEntry> entries;
  for (const webapi::TVContentRating& rating : series.content_ratings->results) {
    std::string_view text = util::TrimSpace(rating.rating);
    // A blank rating must not become an entry, or its country would win the selection with nothing
    // to show.
    if (!text.empty()) entries.push_back({mapping_rules_cc::TrimUpper(rating.iso_3166_1), std::string(text)});
  }
  return selectPreferredRating(entries, region);
}

bool shouldKeepGenreName(std::string_view name) {
  std::string_view trimmed = util::TrimSpace(name);
  // The spaces are part of the test: "R&B" is kept.
  return !trimmed.empty() && trimmed.find(" & ") == std::string_view::npos;
}

std::vector<std::string> pickGenreNames(const std::vector<webapi::Genre>& genres) {
  std::vector<std::string> names;
  for (const webapi::Genre& genre : genres) {
    if (shouldKeepGenreName(genre.name)) names.emplace_back(util::TrimSpace(genre.name));
  }
  return names;
}

std::vector<std::string> pickRegionCodes(const std::vector<webapi::ProductionCountry>& production,
                                         const std::vector<std::string>& origin) {
  std::vector<std::string> codes;
  auto add = [&](std::string_view raw) {
    std::string code = mapping_rules_cc::TrimUpper(raw);
    // Checked after normalizing, so "us" and "US" count as one. Production US, GB with origin gb,
    // FR gives US, GB, FR.
    if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  };
  for (const webapi::ProductionCountry& country : production) add(country.iso_3166_1);
  for (const std::string& country : origin) add(country);
  return codes;
}

std::string findSeasonIDByNumber(const webapi::TVDetails& series, int64_t season) {
  if (season < 1) return "";
  for (const webapi::TVSeason& entry : series.seasons) {
    // An entry with the right number but no positive id is passed over, and the search goes on.
    if (entry.season_number == season && entry.id > 0) return std::to_string(entry.id);
  }
  return "";
}

int64_t seasonEpisodeCountByNumber(const webapi::TVDetails& series, int64_t season) {
  if (season < 1) return 0;
  for (const webapi::TVSeason& entry : series.seasons) {
    // Unlike findSeasonIDByNumber, the first match decides here, whatever its id.
    if (entry.season_number == season) return entry.episode_count;
  }
  return 0;
}

}  // namespace mediameta::tmdb
