/*
 * Small records that pair an id or code with a name; their Fields tie JSON keys to members, so
 * fields.h can read and write them.
 */
#pragma once

#include <cstdint>
#include <string>

#include "mediameta/tmdb/webapi/fields.h"

namespace mediameta::tmdb::webapi {

struct Genre {
  int64_t id = 0;
  std::string name;

  // Self is const when to_json writes and mutable when from_json reads, so one list serves both.
  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("name", s.name);
  }
};

struct ProductionCountry {
  std::string iso_3166_1;
  std::string name;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_3166_1", s.iso_3166_1);
    f("name", s.name);
  }
};

struct SpokenLanguage {
  std::string iso_639_1;
  std::string name;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("iso_639_1", s.iso_639_1);
    f("name", s.name);
  }
};

}  // namespace mediameta::tmdb::webapi
