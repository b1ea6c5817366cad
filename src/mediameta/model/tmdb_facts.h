#pragma once

#include <string>
#include <vector>

namespace mediameta::model {

// What TMDB says of a film, series, season or episode that a catalogue item
// keeps. The film and series records and the catalogue item share these
// fields and their JSON keys; the item's columns are named for the keys.
struct TMDBFacts {
  std::string Overview;
  std::vector<std::string> Genres;
  std::vector<std::string> Regions;

  // Calls f(JSON key, member) for every field, in JSON order.
  template <typename F>
  static void Fields(F&& f) {
    f("overview", &TMDBFacts::Overview);
    f("genres", &TMDBFacts::Genres);
    f("regions", &TMDBFacts::Regions);
  }
};

}  // namespace mediameta::model
