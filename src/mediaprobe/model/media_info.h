#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/json_record.h"

namespace mediaprobe::model {

// One video stream of a probed file.
// JSON keys are left out when they hold their zero value.
struct VideoInfo {
  std::string TrackID;
  int64_t Index = 0;
  std::string Format;
  std::string Profile;
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t Bitrate = 0;
  double FrameRate = 0;
  int64_t ColorDepth = 0;
  std::string DynamicRange;
};

// One audio stream of a probed file.
// JSON keys are left out when they hold their zero value.
struct AudioInfo {
  std::string TrackID;
  int64_t Index = 0;
  std::string Format;
  std::string Language;
  std::string Title;
};

// One embedded (or, for the catalogue, external) subtitle stream.
// The three flags are always written to JSON.
struct SubtitleInfo {
  std::string TrackID;
  int64_t Index = 0;
  std::string Format;
  std::string Language;
  std::string Title;
  bool IsDefault = false;
  bool IsForced = false;
  bool IsExternal = false;
};

// What probing one video file found: playability, container, size, codecs
// and tracks, or the reason why the file cannot be played.
struct MediaInfo {
  bool CanPlay = false;
  std::string Container;
  int64_t DurationSecond = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  std::string VideoCodec;
  std::vector<VideoInfo> VideoTracks;
  std::vector<AudioInfo> AudioTracks;
  std::vector<SubtitleInfo> Subtitles;
  std::string Reason;
};

util::Record<VideoInfo> DescribeRecord(util::TypeTag<VideoInfo>);
util::Record<AudioInfo> DescribeRecord(util::TypeTag<AudioInfo>);
util::Record<SubtitleInfo> DescribeRecord(util::TypeTag<SubtitleInfo>);
util::Record<MediaInfo> DescribeRecord(util::TypeTag<MediaInfo>);

}  // namespace mediaprobe::model
