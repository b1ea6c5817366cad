/*
 * Refuses season and episode numbers that are not above 0.
 */
#include "mediameta/tmdb/validation.h"

#include <fmt/format.h>

namespace mediameta::tmdb {

util::Status validateSeasonNumber(int season) {
  if (season <= 0) return util::Fail(fmt::format("invalid season number: {}", season));
  return util::Ok();
}

util::Status validateEpisodeRequest(int season, int episode) {
  // Season 0, which holds the specials, fails here too, and its episode is then not checked.
  if (auto valid = validateSeasonNumber(season); !valid) return valid;
  if (episode <= 0) return util::Fail(fmt::format("invalid episode number: {}", episode));
  return util::Ok();
}

}  // namespace mediameta::tmdb
