#pragma once

#include <string>
#include <string_view>

namespace media::domain {

// The kind of a catalogue row, stored as text in item_type. Movie, Episode
// and Video rows are file-backed: their path names a video file.
using MediaItemType = std::string;

inline constexpr std::string_view kMediaItemTypeMovie = "Movie";
inline constexpr std::string_view kMediaItemTypeSeries = "Series";
inline constexpr std::string_view kMediaItemTypeSeason = "Season";
inline constexpr std::string_view kMediaItemTypeEpisode = "Episode";
inline constexpr std::string_view kMediaItemTypeDirectory = "Directory";
inline constexpr std::string_view kMediaItemTypeVideo = "Video";

inline bool IsFileBackedItemType(std::string_view type) {
  return type == kMediaItemTypeMovie || type == kMediaItemTypeEpisode || type == kMediaItemTypeVideo;
}

}  // namespace media::domain
