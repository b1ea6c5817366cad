#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/domain/cast_info.h"
#include "media/domain/media_item.h"

namespace media::store {

// One person found by the cast search, with the number of the person's
// works (films and seasons) in the user's catalogue.
struct MediaSearchCast {
  domain::MediaCastInfo Cast;
  int64_t WorkCount = 0;
};

// The most items (or people) in each group of a search answer, so that a
// short keyword on a large catalogue stays one bounded request.
inline constexpr int kSearchGroupLimit = 500;

// The grouped answer of a keyword search; each group holds at most
// kSearchGroupLimit entries, the first ones in its order.
struct MediaSearchResult {
  std::vector<domain::MediaItem> Movies;
  std::vector<domain::MediaItem> TV;
  std::vector<domain::MediaItem> Others;
  std::vector<MediaSearchCast> Casts;
  std::vector<domain::MediaItem> Files;
};

// A backslash before every "\", "%" and "_", so they match only themselves.
std::string EscapeLike(std::string_view text);

}  // namespace media::store
