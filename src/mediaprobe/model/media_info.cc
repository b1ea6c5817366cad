/*
 * Describes how the media information structs map to JSON keys, with one DescribeRecord overload
 * for each struct, selected by its TypeTag argument. Each description pairs a key with a pointer
 * to member; OmitEmpty drops the key at the zero value, while Field writes it regardless. The
 * track lists of MediaInfo hold the three other described types.
 */
#include "mediaprobe/model/media_info.h"

namespace mediaprobe::model {

util::Record<VideoInfo> DescribeRecord(util::TypeTag<VideoInfo>) {
  using T = VideoInfo;
  // A track with Index 0 is written without "index", so a reader must take the missing key as 0.
  return util::Record<T>()
      .OmitEmpty("trackId", &T::TrackID)
      .OmitEmpty("index", &T::Index)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("profile", &T::Profile)
      .OmitEmpty("width", &T::Width)
      .OmitEmpty("height", &T::Height)
      .OmitEmpty("bitrate", &T::Bitrate)
      .OmitEmpty("frameRate", &T::FrameRate)
      .OmitEmpty("colorDepth", &T::ColorDepth)
      .OmitEmpty("dynamicRange", &T::DynamicRange);
}

util::Record<AudioInfo> DescribeRecord(util::TypeTag<AudioInfo>) {
  using T = AudioInfo;
  return util::Record<T>()
      .OmitEmpty("trackId", &T::TrackID)
      .OmitEmpty("index", &T::Index)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title);
}

util::Record<SubtitleInfo> DescribeRecord(util::TypeTag<SubtitleInfo>) {
  using T = SubtitleInfo;
  // The flags use Field so that false is written out and not left for the reader to infer.
  return util::Record<T>()
      .OmitEmpty("trackId", &T::TrackID)
      .OmitEmpty("index", &T::Index)
      .OmitEmpty("format", &T::Format)
      .OmitEmpty("language", &T::Language)
      .OmitEmpty("title", &T::Title)
      .Field("isDefault", &T::IsDefault)
      .Field("isForced", &T::IsForced)
      .Field("isExternal", &T::IsExternal);
}

util::Record<MediaInfo> DescribeRecord(util::TypeTag<MediaInfo>) {
  using T = MediaInfo;
  // "canPlay" is written even when false, so a file that cannot be played still states it beside
  // any "reason".
  return util::Record<T>()
      .Field("canPlay", &T::CanPlay)
      .OmitEmpty("container", &T::Container)
      .OmitEmpty("durationSecond", &T::DurationSecond)
      .OmitEmpty("width", &T::Width)
      .OmitEmpty("height", &T::Height)
      .OmitEmpty("videoCodec", &T::VideoCodec)
      .OmitEmpty("videoTracks", &T::VideoTracks)
      .OmitEmpty("audioTracks", &T::AudioTracks)
      .OmitEmpty("subtitles", &T::Subtitles)
      .OmitEmpty("reason", &T::Reason);
}

}  // namespace mediaprobe::model
