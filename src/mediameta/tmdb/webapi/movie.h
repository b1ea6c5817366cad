/*
 * Holds the answer for one movie as plain structs: the details at the top, and below them the
 * release dates, grouped by country and then by dated release. Each struct has a static Fields
 * that hands a visitor one key and one member at a time, and a visitor can go down into a nested
 * struct through that struct's own Fields. A member left out of Fields does not reach the visitor.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/common.h"

namespace mediameta::tmdb::webapi {

struct MovieReleaseDate {
  std::string certification;
  std::string iso_639_1;
  std::string release_date;
  int64_t type = 0;

  // Self is deduced, so the one list binds a const object for reading and a mutable one for
  // filling.
  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("certification", s.certification);
    f("iso_639_1", s.iso_639_1);
    f("release_date", s.release_date);
    f("type", s.type);
  }
};

struct MovieReleaseDatesResult {
  std::string iso_3166_1;
  // A plain list under the same key that MovieDetails uses for the object around it, so the full
  // path is release_dates.results[i].release_dates[j].
  std::vector<MovieReleaseDate> release_dates;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_3166_1", s.iso_3166_1);
    f("release_dates", s.release_dates);
  }
};

struct MovieReleaseDates {
  std::vector<MovieReleaseDatesResult> results;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("results", s.results);
  }
};

// GET /movie/{id} with the release dates appended.
struct MovieDetails {
  bool adult = false;
  std::string backdrop_path;
  std::vector<Genre> genres;
  int64_t id = 0;
  std::string imdb_id;
  std::vector<std::string> origin_country;
  std::string original_language;
  std::string original_title;
  std::string overview;
  float popularity = 0;
  std::string poster_path;
  std::vector<ProductionCountry> production_countries;
  std::string release_date;
  int64_t runtime = 0;
  std::vector<SpokenLanguage> spoken_languages;
  std::string status;
  std::string title;
  float vote_average = 0;
  int64_t vote_count = 0;
  // Optional, so an absent object can be told from one that is there with an empty results list.
  std::optional<MovieReleaseDates> release_dates;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("adult", s.adult);
    f("backdrop_path", s.backdrop_path);
    f("genres", s.genres);
    f("id", s.id);
    f("imdb_id", s.imdb_id);
    f("origin_country", s.origin_country);
    f("original_language", s.original_language);
    f("original_title", s.original_title);
    f("overview", s.overview);
    f("popularity", s.popularity);
    f("poster_path", s.poster_path);
    f("production_countries", s.production_countries);
    f("release_date", s.release_date);
    f("runtime", s.runtime);
    f("spoken_languages", s.spoken_languages);
    f("status", s.status);
    f("title", s.title);
    f("vote_average", s.vote_average);
    f("vote_count", s.vote_count);
    f("release_dates", s.release_dates);
  }
};

}  // namespace mediameta::tmdb::webapi
