/*
 * Holds the answers for a series, a season and an episode as plain structs that a visitor walks
 * through their static Fields. TVDetails lists its seasons as TVSeason, which carries only an
 * episode count, while TVSeasonDetails carries the episodes themselves. An episode has the same
 * struct whether it is asked for alone or comes inside a season. Getting from a series to its
 * episodes therefore takes a season_number from the first answer to ask for the second.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/common.h"

namespace mediameta::tmdb::webapi {

struct TVContentRating {
  std::string iso_3166_1;
  // One rating for each entry, where the movie side has a further list of dated releases under
  // each country.
  std::string rating;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_3166_1", s.iso_3166_1);
    f("rating", s.rating);
  }
};

// Wraps the list because the appended answer is an object with the list under "results", so the
// path from TVDetails is content_ratings.results.
struct TVContentRatings {
  std::vector<TVContentRating> results;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("results", s.results);
  }
};

// One entry of a series' season list.
struct TVSeason {
  std::string air_date;
  int64_t episode_count = 0;
  int64_t id = 0;
  std::string name;
  std::string overview;
  std::string poster_path;
  int64_t season_number = 0;
  float vote_average = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("air_date", s.air_date);
    f("episode_count", s.episode_count);
    f("id", s.id);
    f("name", s.name);
    f("overview", s.overview);
    f("poster_path", s.poster_path);
    f("season_number", s.season_number);
    f("vote_average", s.vote_average);
  }
};

// GET /tv/{id} with the content ratings appended.
struct TVDetails {
  std::string backdrop_path;
  // A list of numbers, unlike the single runtime of TVEpisodeDetails, so it may be empty or hold
  // several values.
  std::vector<int64_t> episode_run_time;
  std::string first_air_date;
  std::vector<Genre> genres;
  int64_t id = 0;
  // Plain strings, not the SpokenLanguage structs that MovieDetails uses.
  std::vector<std::string> languages;
  std::string last_air_date;
  std::string name;
  int64_t number_of_episodes = 0;
  int64_t number_of_seasons = 0;
  std::vector<std::string> origin_country;
  std::string original_language;
  std::string original_name;
  std::string overview;
  float popularity = 0;
  std::string poster_path;
  std::vector<ProductionCountry> production_countries;
  std::vector<TVSeason> seasons;
  std::string status;
  float vote_average = 0;
  int64_t vote_count = 0;
  // Optional, so that an answer without the appended object differs from one whose ratings list is
  // empty.
  std::optional<TVContentRatings> content_ratings;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("backdrop_path", s.backdrop_path);
    f("episode_run_time", s.episode_run_time);
    f("first_air_date", s.first_air_date);
    f("genres", s.genres);
    f("id", s.id);
    f("languages", s.languages);
    f("last_air_date", s.last_air_date);
    f("name", s.name);
    f("number_of_episodes", s.number_of_episodes);
    f("number_of_seasons", s.number_of_seasons);
    f("origin_country", s.origin_country);
    f("original_language", s.original_language);
    f("original_name", s.original_name);
    f("overview", s.overview);
    f("popularity", s.popularity);
    f("poster_path", s.poster_path);
    f("production_countries", s.production_countries);
    f("seasons", s.seasons);
    f("status", s.status);
    f("vote_average", s.vote_average);
    f("vote_count", s.vote_count);
    f("content_ratings", s.content_ratings);
  }
};

// GET /tv/{id}/season/{season}/episode/{episode}, and one episode of a season.
struct TVEpisodeDetails {
  std::string air_date;
  int64_t episode_number = 0;
  int64_t id = 0;
  std::string name;
  std::string overview;
  int64_t runtime = 0;
  // Kept with the episode, so that one taken out of its season's list still tells which season it
  // belongs to.
  int64_t season_number = 0;
  std::string still_path;
  float vote_average = 0;
  int64_t vote_count = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("air_date", s.air_date);
    f("episode_number", s.episode_number);
    f("id", s.id);
    f("name", s.name);
    f("overview", s.overview);
    f("runtime", s.runtime);
    f("season_number", s.season_number);
    f("still_path", s.still_path);
    f("vote_average", s.vote_average);
    f("vote_count", s.vote_count);
  }
};

// GET /tv/{id}/season/{season}.
struct TVSeasonDetails {
  std::string air_date;
  std::vector<TVEpisodeDetails> episodes;
  int64_t id = 0;
  std::string name;
  std::string overview;
  std::string poster_path;
  int64_t season_number = 0;
  float vote_average = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("air_date", s.air_date);
    // The visitor gets the whole vector and has to walk the entries through
    // TVEpisodeDetails::Fields itself.
    f("episodes", s.episodes);
    f("id", s.id);
    f("name", s.name);
    f("overview", s.overview);
    f("poster_path", s.poster_path);
    f("season_number", s.season_number);
    f("vote_average", s.vote_average);
  }
};

}  // namespace mediameta::tmdb::webapi
