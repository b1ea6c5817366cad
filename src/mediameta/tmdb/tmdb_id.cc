/*
 * Turns the text of an id into a number above 0.
 */
#include "mediameta/tmdb/tmdb_id.h"

#include <fmt/format.h>

#include "util/text.h"

namespace mediameta::tmdb {

util::Result<int64_t> parseTMDBID(std::string_view value, std::string_view kind) {
  std::optional<int64_t> id = util::ParseInt64(util::TrimSpace(value));
  // " 12 " gives 12; "0" and "-3" fail, quoting the value untrimmed.
  if (!id || *id <= 0) return util::Fail(fmt::format("invalid {} tmdb id: {}", kind, value));
  return *id;
}

}  // namespace mediameta::tmdb
