#pragma once

#include <string>

namespace mediameta::model {

// What a metadata record describes: "movie", "tv", "video" or "unknown".
using MediaKind = std::string;
inline constexpr char kMediaKindMovie[] = "movie";
inline constexpr char kMediaKindTV[] = "tv";
inline constexpr char kMediaKindVideo[] = "video";
inline constexpr char kMediaKindUnknown[] = "unknown";

// Which level of a series a TVInfo describes.
using TVLevel = std::string;
inline constexpr char kTVLevelSeries[] = "series";
inline constexpr char kTVLevelSeason[] = "season";
inline constexpr char kTVLevelEpisode[] = "episode";

}  // namespace mediameta::model
