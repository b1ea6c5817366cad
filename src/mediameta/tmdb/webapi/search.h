/*
 * Describes one page of search results. SearchPage holds the paging numbers and is a template over
 * the entry type, so the movie and TV searches share it and differ only in the entry struct. Its
 * Fields passes the results list to the visitor whole, and each entry then offers its own Fields
 * for its keys.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/fields.h"

namespace mediameta::tmdb::webapi {

struct MovieSearchResult {
  bool adult = false;
  std::string backdrop_path;
  // Bare ids here, where MovieDetails has a list of Genre, so an entry alone gives no genre names.
  std::vector<int64_t> genre_ids;
  int64_t id = 0;
  std::string original_language;
  std::string original_title;
  std::string overview;
  float popularity = 0;
  std::string poster_path;
  std::string release_date;
  std::string title;
  float vote_average = 0;
  int64_t vote_count = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("adult", s.adult);
    f("backdrop_path", s.backdrop_path);
    f("genre_ids", s.genre_ids);
    f("id", s.id);
    f("original_language", s.original_language);
    f("original_title", s.original_title);
    f("overview", s.overview);
    f("popularity", s.popularity);
    f("poster_path", s.poster_path);
    f("release_date", s.release_date);
    f("title", s.title);
    f("vote_average", s.vote_average);
    f("vote_count", s.vote_count);
  }
};

// Parallels MovieSearchResult, but the title is under name and original_name and the date under
// first_air_date; it has origin_country and no adult flag.
struct TVSearchResult {
  std::string backdrop_path;
  std::string first_air_date;
  std::vector<int64_t> genre_ids;
  int64_t id = 0;
  std::string name;
  std::vector<std::string> origin_country;
  std::string original_language;
  std::string original_name;
  std::string overview;
  float popularity = 0;
  std::string poster_path;
  float vote_average = 0;
  int64_t vote_count = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("backdrop_path", s.backdrop_path);
    f("first_air_date", s.first_air_date);
    f("genre_ids", s.genre_ids);
    f("id", s.id);
    f("name", s.name);
    f("origin_country", s.origin_country);
    f("original_language", s.original_language);
    f("original_name", s.original_name);
    f("overview", s.overview);
    f("popularity", s.popularity);
    f("poster_path", s.poster_path);
    f("vote_average", s.vote_average);
    f("vote_count", s.vote_count);
  }
};

// One page of GET /search/movie or GET /search/tv; an answer without
// results is none of TMDB's.
template <typename Result>
struct SearchPage {
  // Static, so it belongs to the type and Fields does not visit it. It must stay equal to the key
  // that Fields gives for the results list.
  static constexpr const char* kRequiredKey = "results";

  int64_t page = 0;
  std::vector<Result> results;
  int64_t total_pages = 0;
  int64_t total_results = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("page", s.page);
    f("results", s.results);
    f("total_pages", s.total_pages);
    f("total_results", s.total_results);
  }
};

using SearchMovies = SearchPage<MovieSearchResult>;
using SearchTV = SearchPage<TVSearchResult>;

}  // namespace mediameta::tmdb::webapi
