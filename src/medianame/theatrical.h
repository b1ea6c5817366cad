#pragma once

#include <array>
#include <string_view>

namespace medianame {

// The words that mark a series' film (剧场版, 劇場版, 电影版, 映画): an
// edition of the release wherever they stand, never a word of its title.
inline constexpr std::array<std::string_view, 4> kTheatricalMarkers = {"剧场版", "劇場版", "电影版", "映画"};

// The byte length of the marker a text opens with when more of the text
// follows it ("电影版星之旅人"), else 0.
inline size_t TheatricalMarkerPrefix(std::string_view text) {
  // Every marker opens with a byte of a CJK character.
  if (text.empty() || static_cast<unsigned char>(text[0]) < 0xE0) return 0;
  for (std::string_view marker : kTheatricalMarkers) {
    if (text.size() > marker.size() && text.starts_with(marker)) return marker.size();
  }
  return 0;
}

inline bool IsTheatricalMarker(std::string_view text) {
  for (std::string_view marker : kTheatricalMarkers) {
    if (text == marker) return true;
  }
  return false;
}

}  // namespace medianame
