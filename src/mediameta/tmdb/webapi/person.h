/*
 * Holds the answer for one person as a flat struct of scalars, strings and one string list, with
 * no struct nested in it, and lists its key and member pairs for a visitor through Fields.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/fields.h"

namespace mediameta::tmdb::webapi {

// GET /person/{id}.
struct PersonDetails {
  bool adult = false;
  std::vector<std::string> also_known_as;
  std::string biography;
  std::string birthday;
  // A plain string, so an empty value is the only way this struct can show that no date is held.
  std::string deathday;
  int64_t gender = 0;
  std::string homepage;
  int64_t id = 0;
  std::string imdb_id;
  std::string known_for_department;
  std::string name;
  std::string place_of_birth;
  float popularity = 0;
  std::string profile_path;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("adult", s.adult);
    f("also_known_as", s.also_known_as);
    f("biography", s.biography);
    f("birthday", s.birthday);
    f("deathday", s.deathday);
    f("gender", s.gender);
    f("homepage", s.homepage);
    f("id", s.id);
    f("imdb_id", s.imdb_id);
    f("known_for_department", s.known_for_department);
    f("name", s.name);
    f("place_of_birth", s.place_of_birth);
    f("popularity", s.popularity);
    f("profile_path", s.profile_path);
  }
};

}  // namespace mediameta::tmdb::webapi
