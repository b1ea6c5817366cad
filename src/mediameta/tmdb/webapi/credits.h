/*
 * Holds the credit lists of movies, series, seasons and episodes as plain records. Each answer
 * record nests vectors of row records, and the templates of fields.h fill both levels through
 * Fields. Movies and series share one pair of row types, seasons and episodes a slimmer pair.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mediameta/tmdb/webapi/fields.h"

namespace mediameta::tmdb::webapi {

struct CastCredit {
  bool adult = false;
  int64_t gender = 0;
  int64_t id = 0;
  std::string known_for_department;
  std::string name;
  std::string original_name;
  // Single precision, so a value written back to JSON may differ in its last digits from the one
  // read.
  float popularity = 0;
  // A null path reads as an empty string, the same as an absent one.
  std::string profile_path;
  std::string character;
  std::string credit_id;
  // An answer without this key leaves 0, which cannot be told from an order of 0 that was sent.
  int64_t order = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("adult", s.adult);
    f("gender", s.gender);
    f("id", s.id);
    f("known_for_department", s.known_for_department);
    f("name", s.name);
    f("original_name", s.original_name);
    f("popularity", s.popularity);
    f("profile_path", s.profile_path);
    f("character", s.character);
    f("credit_id", s.credit_id);
    f("order", s.order);
  }
};

struct CrewCredit {
  bool adult = false;
  int64_t gender = 0;
  int64_t id = 0;
  std::string known_for_department;
  std::string name;
  std::string original_name;
  float popularity = 0;
  std::string profile_path;
  std::string credit_id;
  std::string department;
  std::string job;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("adult", s.adult);
    f("gender", s.gender);
    f("id", s.id);
    f("known_for_department", s.known_for_department);
    f("name", s.name);
    f("original_name", s.original_name);
    f("popularity", s.popularity);
    f("profile_path", s.profile_path);
    f("credit_id", s.credit_id);
    f("department", s.department);
    f("job", s.job);
  }
};

// GET /movie/{id}/credits and GET /tv/{id}/credits.
struct Credits {
  int64_t id = 0;
  std::vector<CastCredit> cast;
  std::vector<CrewCredit> crew;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    // A null or absent list stays empty, and a null row becomes a record of zero values. A row
    // that is neither null nor an object throws, which fails the whole answer and not just that
    // row.
    f("cast", s.cast);
    f("crew", s.crew);
  }
};

// A cast row of season and episode credits.
struct EpisodeCastCredit {
  int64_t id = 0;
  std::string credit_id;
  std::string name;
  int64_t gender = 0;
  std::string profile_path;
  std::string character;
  int64_t order = 0;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("credit_id", s.credit_id);
    f("name", s.name);
    f("gender", s.gender);
    f("profile_path", s.profile_path);
    f("character", s.character);
    f("order", s.order);
  }
};

// A crew row of season and episode credits.
struct EpisodeCrewCredit {
  int64_t id = 0;
  std::string credit_id;
  std::string name;
  int64_t gender = 0;
  std::string profile_path;
  std::string department;
  std::string job;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("credit_id", s.credit_id);
    f("name", s.name);
    f("gender", s.gender);
    f("profile_path", s.profile_path);
    f("department", s.department);
    f("job", s.job);
  }
};

// GET /tv/{id}/season/{season}/credits.
struct TVSeasonCredits {
  // With no kRequiredKey declared, an object that lacks all of these keys still decodes, giving id
  // 0 and empty lists.
  int64_t id = 0;
  std::vector<EpisodeCastCredit> cast;
  std::vector<EpisodeCrewCredit> crew;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("cast", s.cast);
    f("crew", s.crew);
  }
};

// GET /tv/{id}/season/{season}/episode/{episode}/credits.
struct TVEpisodeCredits {
  int64_t id = 0;
  std::vector<EpisodeCastCredit> cast;
  std::vector<EpisodeCrewCredit> crew;
  // Kept apart from cast though the rows have the same type; a reader who wants everyone on screen
  // must go through both lists.
  std::vector<EpisodeCastCredit> guest_stars;

  template <typename Self, typename F>
  static void Fields(Self& s, F&& f) {
    f("id", s.id);
    f("cast", s.cast);
    f("crew", s.crew);
    f("guest_stars", s.guest_stars);
  }
};

}  // namespace mediameta::tmdb::webapi
