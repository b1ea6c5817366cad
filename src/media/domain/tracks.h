#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/json_record.h"

namespace media::domain {

// Where a track lives: a stream inside the video file, or (subtitles only) a
// file beside it.
using MediaTrackSource = std::string;
inline constexpr std::string_view kMediaTrackSourceEmbedded = "embedded";
inline constexpr std::string_view kMediaTrackSourceExternal = "external";

// One picture stream of an item, an element of video_tracks.
// The id is what a user state refers to; TrackID is the container's own id.
struct MediaVideoInfo {
  std::string ID;
  std::string TrackID;
  MediaTrackSource Source;
  std::string Format;
  std::string Profile;
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t Bitrate = 0;
  double FrameRate = 0;
  int64_t ColorDepth = 0;
  std::string DynamicRange;

  const std::string& GetID() const { return ID; }
};

// One sound stream of an item, an element of audio_tracks.
// Its id is what a user state stores as the selected audio.
struct MediaAudioInfo {
  std::string ID;
  std::string TrackID;
  MediaTrackSource Source;
  std::string Format;
  std::string Language;
  std::string Title;

  const std::string& GetID() const { return ID; }
};

// One subtitle of an item, an element of subtitles: an embedded stream or a
// subtitle file beside the video (then Path names the file).
struct MediaSubtitleInfo {
  std::string ID;
  std::string TrackID;
  MediaTrackSource Source;
  std::string Path;
  std::string Format;
  std::string Language;
  std::string Title;

  const std::string& GetID() const { return ID; }
};

// "embedded:2" for the track with index 2 in the file.
std::string BuildEmbeddedTrackID(int index);
// "external:" and the trimmed path.
std::string BuildExternalSubtitleTrackID(std::string_view path);

MediaVideoInfo NewEmbeddedVideoInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view profile, int64_t width, int64_t height, int64_t bitrate,
                                    double frame_rate, int64_t color_depth, std::string_view dynamic_range);
MediaAudioInfo NewEmbeddedAudioInfo(int index, std::string_view track_id, std::string_view format,
                                    std::string_view language, std::string_view title);
MediaSubtitleInfo NewEmbeddedSubtitleInfo(int index, std::string_view track_id, std::string_view format,
                                          std::string_view language, std::string_view title);
MediaSubtitleInfo NewExternalSubtitleInfo(std::string_view path, std::string_view format, std::string_view language,
                                          std::string_view title);

// The JSON keys of each kind of track, stored and answered alike.
util::Record<MediaVideoInfo> DescribeRecord(util::TypeTag<MediaVideoInfo>);
util::Record<MediaAudioInfo> DescribeRecord(util::TypeTag<MediaAudioInfo>);
util::Record<MediaSubtitleInfo> DescribeRecord(util::TypeTag<MediaSubtitleInfo>);

}  // namespace media::domain
