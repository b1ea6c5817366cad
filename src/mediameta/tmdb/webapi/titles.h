/*
 * Holds a work's alternative titles and its translations as lists of small structs, each with a
 * Fields that gives a visitor its keys and members. The two alternative title answers share the
 * entry type and need separate outer structs because the key of the list differs, while one
 * Translations struct serves movies and series alike.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/fields.h"

namespace mediameta::tmdb::webapi {

struct AlternativeTitle {
  std::string iso_3166_1;
  std::string title;
  std::string type;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_3166_1", s.iso_3166_1);
    f("title", s.title);
    f("type", s.type);
  }
};

// GET /movie/{id}/alternative_titles: the list is under "titles".
struct MovieAlternativeTitles {
  int64_t id = 0;
  std::vector<AlternativeTitle> titles;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("titles", s.titles);
  }
};

// GET /tv/{id}/alternative_titles: the list is under "results".
struct TVAlternativeTitles {
  int64_t id = 0;
  std::vector<AlternativeTitle> results;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("results", s.results);
  }
};

// Has both title and name because TMDB puts a movie's translated title under the first and a
// series' under the second.
struct TranslationData {
  std::string title;
  std::string name;
  std::string overview;
  std::string homepage;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("title", s.title);
    f("name", s.name);
    f("overview", s.overview);
    f("homepage", s.homepage);
  }
};

struct Translation {
  std::string iso_3166_1;
  std::string iso_639_1;
  // The name of the language, beside its English form below; the translated name of a series is
  // data.name.
  std::string name;
  std::string english_name;
  TranslationData data;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_3166_1", s.iso_3166_1);
    f("iso_639_1", s.iso_639_1);
    f("name", s.name);
    f("english_name", s.english_name);
    f("data", s.data);
  }
};

// GET /movie/{id}/translations and GET /tv/{id}/translations.
struct Translations {
  int64_t id = 0;
  std::vector<Translation> translations;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("translations", s.translations);
  }
};

}  // namespace mediameta::tmdb::webapi
